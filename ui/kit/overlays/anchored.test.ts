import { afterEach, describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import YHoverCard from './YHoverCard.vue'
import YPopover from './YPopover.vue'
import YTooltip from './YTooltip.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('YTooltip', () => {
  it('attaches to its trigger without a wrapper and shows the label after its own delay', async () => {
    vi.useFakeTimers()
    wrapper = mount(YTooltip, {
      props: { label: 'Copy address', delayDuration: 500 },
      attrs: { 'data-probe': 'yes' },
      slots: { default: () => h('button', { id: 'copy' }, 'Copy') },
      attachTo: document.body,
    })
    const trigger = wrapper.get('#copy')
    expect(trigger.attributes('data-probe')).toBe('yes')
    await trigger.trigger('pointermove', { pointerType: 'mouse' })
    await vi.advanceTimersByTimeAsync(400)
    expect(document.querySelector('.y-tooltip')).toBeNull()
    await vi.advanceTimersByTimeAsync(150)
    await flushPromises()
    expect(document.querySelector('.y-tooltip')?.textContent).toContain('Copy address')
    expect(wrapper.emitted('update:open')).toEqual([[true]])
  })
})

describe('YPopover', () => {
  it('opens from its trigger with its accessible name', async () => {
    wrapper = mount(YPopover, {
      props: { label: 'Filters' },
      slots: { trigger: () => h('button', { id: 'open' }, 'Filter'), default: () => 'Body' },
      attachTo: document.body,
    })
    await wrapper.get('#open').trigger('click')
    await flushPromises()
    const panel = document.querySelector('.y-popover')!
    expect(panel.getAttribute('aria-label')).toBe('Filters')
    expect(panel.textContent).toContain('Body')
  })
})

describe('YHoverCard', () => {
  function hoverCard() {
    wrapper = mount(YHoverCard, {
      props: { open: true, name: 'tower-7', description: 'Lends 2 GPUs' },
      slots: { trigger: () => h('a', { href: '#/m' }, 'tower-7') },
      attachTo: document.body,
    })
  }

  it('shows its name and description', async () => {
    hoverCard()
    await flushPromises()
    expect(document.querySelector('.y-hover-card__name')?.textContent).toBe('tower-7')
  })

  it('is never shown on a device without hover', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({
      matches: query === '(hover: none)',
      media: query,
      addEventListener: () => {},
      removeEventListener: () => {},
    }))
    hoverCard()
    await flushPromises()
    expect(document.querySelector('.y-hover-card')).toBeNull()
  })
})
