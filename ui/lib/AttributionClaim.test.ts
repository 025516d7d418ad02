import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import AttributionClaim from './AttributionClaim.vue'

function claim(attribution: Record<string, unknown>) {
  return mount(AttributionClaim, { props: { attribution } })
}

describe('AttributionClaim', () => {
  it('shows "Unknown" and the origin word for an agent without a name or reason', () => {
    const wrapper = claim({ origin: 'agent', actor_name: '', surface: '', stated_reason: '' })
    expect(wrapper.get('.claim__actor').text()).toBe('Unknown')
    expect(wrapper.get('.claim__value .claim__aside').element.textContent).toBe(' · agent')
    expect(wrapper.get('[data-testid="stated-reason"]').text()).toBe('None given.')
  })

  it('shows the cleaned actor, origin, surface and quoted reason', () => {
    const wrapper = claim({
      origin: 'user',
      actor_name: 'Mail\u202E helper',
      surface: 'cli',
      stated_reason: 'Back up\n\nthe photos',
    })
    expect(wrapper.get('.claim__actor').text()).toBe('Mail helper')
    expect(wrapper.get('.claim__aside').element.textContent).toBe(' · person · cli')
    expect(wrapper.get('.claim__reason').text()).toBe('“Back up the photos”')
  })

  it('shows a long reason cut inside the quotation marks', () => {
    const wrapper = claim({ origin: 'system', actor_name: 'cron', surface: 'x', stated_reason: 'r'.repeat(300) })
    expect(wrapper.get('.claim__reason').text()).toBe(`“${'r'.repeat(279)}…”`)
  })

  it('renders markup in the data as text', () => {
    const wrapper = claim({ origin: 'agent', actor_name: '<img src=x onerror=alert(1)>', surface: '', stated_reason: '' })
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.get('.claim__actor').text()).toBe('<img src=x onerror=alert(1)>')
  })
})
