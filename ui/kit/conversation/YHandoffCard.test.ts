import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import YHandoffCard, { type YHandoffHit } from './YHandoffCard.vue'
import YMessage from './YMessage.vue'

afterEach(() => vi.restoreAllMocks())

const quietWarnings = () => vi.spyOn(console, 'warn').mockImplementation(() => {})

const hit: YHandoffHit = {
  kind: 'kelmar.model',
  title: 'Tiny model',
  snippet: '4-bit, 1.2 GB',
  url: 'https://kelmar.example/models/tiny',
  color: '#22d3ee',
}

describe('YHandoffCard', () => {
  it('links the title to the hit’s URL and labels the kind from its last part', () => {
    const wrapper = mount(YHandoffCard, { props: { hit } })
    expect(wrapper.get('h3 a').attributes('href')).toBe('https://kelmar.example/models/tiny')
    expect(wrapper.get('.y-handoff-card__kind').text()).toBe('Model')
    expect(wrapper.get('.y-avatar').text()).toBe('MO')
    expect(wrapper.get('.y-handoff-card__snippet').text()).toBe('4-bit, 1.2 GB')
    expect(wrapper.attributes('style')).toContain('--_kind-color: #22d3ee')
  })

  it('draws no link when `to` is null, even with a URL on the hit', () => {
    const wrapper = mount(YHandoffCard, { props: { hit, to: null } })
    expect(wrapper.find('a').exists()).toBe(false)
    expect(wrapper.get('h3').text()).toBe('Tiny model')
  })

  it.each(['javascript:alert(1)', 'data:text/html,hi', 'http://kelmar.example', '//evil.example'])(
    'refuses the link %j through the kit’s link guard, warning in its own name',
    (url) => {
      const warn = quietWarnings()
      const wrapper = mount(YHandoffCard, { props: { hit: { ...hit, url } } })
      expect(wrapper.find('a').exists()).toBe(false)
      expect(String(warn.mock.calls[0][0])).toMatch(/^\[YHandoffCard\] /)
    },
  )

  it.each([
    ['https://cdn.example/i.png', false],
    ['javascript:alert(1)', false],
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['blob:http://localhost:3000/0b7c', true],
    ['/icons/model.png', true],
    [`${location.origin}/icons/model.png`, true],
  ])('loads the image %j only from this page, data: or blob: (%s)', (imageUrl, loaded) => {
    quietWarnings()
    const wrapper = mount(YHandoffCard, { props: { hit: { ...hit, imageUrl } } })
    expect(wrapper.find('img').exists()).toBe(loaded)
  })

  it('while pending: a skeleton for the title, a spoken hint, no actions; ignores a colour that is not hex', () => {
    const wrapper = mount(YHandoffCard, {
      props: { hit: { ...hit, color: 'red;background:url(x)' }, state: 'pending', dense: true },
      slots: { actions: '<button>Open</button>' },
    })
    expect(wrapper.attributes('aria-busy')).toBe('true')
    expect(wrapper.findAll('.y-skeleton__bar')).toHaveLength(1)
    expect(wrapper.get('.y-sr-only').text()).toBe('Looking that up…')
    expect(wrapper.find('h3').exists()).toBe(false)
    expect(wrapper.find('button').exists()).toBe(false)
    expect(wrapper.attributes('style')).toBeUndefined()
  })

  it('when failed shows the failure text as a status', () => {
    const wrapper = mount(YHandoffCard, { props: { hit, state: 'failed' } })
    expect(wrapper.get('[role="status"]').text()).toBe('Couldn’t open this')
  })
})

describe('YMessage', () => {
  it('names itself by its author, shows the time and state, and its body as text', () => {
    const at = new Date(2025, 0, 2, 9, 5)
    const wrapper = mount(YMessage, {
      props: { role: 'tool', timestamp: at, state: 'failed', actingAs: 'deploy-bot' },
      slots: { default: () => '<img src=x onerror=alert(1)>' },
    })
    const labelledBy = wrapper.attributes('aria-labelledby')!
    expect(wrapper.get(`#${labelledBy}`).text()).toBe('Tool')
    expect(wrapper.get('.y-message__tag').text()).toBe('tool')
    expect(wrapper.get('time').text()).toBe('09:05')
    expect(wrapper.get('time').attributes('datetime')).toBe(at.toISOString())
    expect(wrapper.get('[role="status"]').text()).toBe('Not sent')
    expect(wrapper.get('.y-message__footer').text()).toContain('Acting as deploy-bot')
    expect(wrapper.find('.y-message__body img').exists()).toBe(false)
    expect(wrapper.get('.y-message__body').text()).toBe('<img src=x onerror=alert(1)>')
  })

  it.each([
    ['user', false, true],
    ['assistant', false, true],
    ['system', false, false],
    ['assistant', true, false],
  ] as const)('a %s message (compact %s) has an avatar: %s', (role, compact, avatar) => {
    const wrapper = mount(YMessage, { props: { role, compact } })
    expect(wrapper.find('.y-avatar').exists()).toBe(avatar)
  })

  it('marks a streamed message busy with a caret', () => {
    const wrapper = mount(YMessage, { props: { role: 'assistant', state: 'streamed' } })
    expect(wrapper.attributes('aria-busy')).toBe('true')
    expect(wrapper.get('.y-message__state').text()).toBe('Writing…')
    expect(wrapper.find('.y-message__caret').exists()).toBe(true)
  })
})
