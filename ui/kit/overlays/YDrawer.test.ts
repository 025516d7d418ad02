import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import YDrawer from './YDrawer.vue'

let wrapper: VueWrapper | undefined
beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

function drawer(props: Record<string, unknown>) {
  wrapper = mount(YDrawer, {
    props: { title: 'Run settings', ...props },
    slots: { default: () => h('input', { id: 'field' }) },
    attachTo: document.body,
  })
  return wrapper
}

const panel = () => document.querySelector<HTMLElement>('.y-drawer')

async function settle(ms = 0) {
  await vi.advanceTimersByTimeAsync(ms)
  await flushPromises()
}

function pressEscape() {
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))
}

function clickOutside() {
  document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true }))
}

describe('YDrawer', () => {
  it('while guarded ignores Escape, outside clicks and its close button, reporting each, but closes from outside', async () => {
    drawer({ open: true, guarded: true })
    await settle()
    pressEscape()
    await settle()
    clickOutside()
    await settle()
    panel()!.querySelector<HTMLElement>('[aria-label="Close"]')!.click()
    await settle(300)
    expect(wrapper!.emitted('close-blocked')).toHaveLength(3)
    expect(panel()).not.toBeNull()
    expect(panel()!.hasAttribute('data-closing')).toBe(false)

    await wrapper!.setProps({ open: false })
    await settle()
    expect(panel()!.hasAttribute('data-closing')).toBe(true)
    await settle(260)
    expect(wrapper!.emitted('update:open')).toEqual([[false]])
    expect(panel()).toBeNull()
  })

  it('slides out for 260 ms before it reports the close', async () => {
    drawer({ defaultOpen: true, side: 'left' })
    await settle()
    expect(panel()!.getAttribute('data-side')).toBe('left')
    pressEscape()
    await settle()
    expect(panel()!.hasAttribute('data-closing')).toBe(true)
    expect(document.querySelector('.y-drawer__scrim')!.hasAttribute('data-closing')).toBe(true)
    await settle(259)
    expect(wrapper!.emitted('update:open')).toBeUndefined()
    await settle(1)
    expect(wrapper!.emitted('update:open')).toEqual([[false]])
  })

  it('reopened within 260 ms of a close request stays open and reports no close', async () => {
    drawer({ open: true })
    await settle()
    pressEscape()
    await settle(100)
    await wrapper!.setProps({ open: false })
    await wrapper!.setProps({ open: true })
    await settle(400)
    expect(panel()).not.toBeNull()
    expect(panel()!.hasAttribute('data-closing')).toBe(false)
    expect(wrapper!.emitted('update:open')).toBeUndefined()
  })

  it('a bottom drawer sits above the on-screen keyboard and gives the keyboard setting back on close', async () => {
    const keyboard = Object.assign(new EventTarget(), {
      overlaysContent: false,
      boundingRect: { height: 300 } as DOMRect,
    })
    vi.stubGlobal('navigator', Object.assign(Object.create(navigator), { virtualKeyboard: keyboard }))
    drawer({ open: true, side: 'bottom' })
    await settle()
    expect(keyboard.overlaysContent).toBe(true)
    expect(panel()!.style.getPropertyValue('--_inset')).toBe('300px')

    keyboard.boundingRect = { height: 120 } as DOMRect
    keyboard.dispatchEvent(new Event('geometrychange'))
    await settle()
    expect(panel()!.style.getPropertyValue('--_inset')).toBe('120px')

    await wrapper!.setProps({ open: false })
    await settle(260)
    expect(keyboard.overlaysContent).toBe(false)
  })

  it('without the keyboard interface takes the inset from the visual viewport', async () => {
    const viewport = Object.assign(new EventTarget(), { height: 500, offsetTop: 0 })
    vi.stubGlobal('visualViewport', viewport)
    vi.stubGlobal('innerHeight', 800)
    drawer({ open: true, side: 'bottom' })
    await settle()
    expect(panel()!.style.getPropertyValue('--_inset')).toBe('300px')
    viewport.height = 900
    viewport.dispatchEvent(new Event('resize'))
    await settle()
    expect(panel()!.style.getPropertyValue('--_inset')).toBe('0px')
  })
})
