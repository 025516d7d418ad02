import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { useFakeMedia } from '../shared/testing'
import { PHONE_LAYOUT_QUERY } from '../shared/media'
import YAppSwitcher, { type YAppSwitcherApp } from './YAppSwitcher.vue'

enableAutoUnmount(afterEach)
const media = useFakeMedia()
beforeEach(() => {
  vi.stubGlobal('innerWidth', 600)
  vi.stubGlobal('innerHeight', 400)
})

const APPS: YAppSwitcherApp[] = [
  { id: 'mail', name: 'Mail', tagline: 'inbox', status: [{ k: 'unread', v: '3' }], actions: [{ id: 'compose', label: 'Compose' }] },
  { id: 'term', name: 'Terminal' },
  { id: 'sear', name: 'Search' },
  { id: 'sett', name: 'Settings', offline: true },
  { id: 'edit', name: 'Editor' },
  { id: 'cal', name: 'Calendar' },
  { id: 'notes', name: 'Notes' },
  { id: 'music', name: 'Music' },
]

function mountSwitcher(props: Record<string, unknown> = {}) {
  return mount(YAppSwitcher, {
    props: { apps: APPS, ...props },
    attachTo: document.body,
  })
}

async function open(wrapper: ReturnType<typeof mountSwitcher>) {
  await wrapper.get('.y-app-switcher__trigger').trigger('click')
  await flushPromises()
}

const nodes = () => [...document.querySelectorAll<HTMLElement>('.y-app-switcher__node')]
const nodeNamed = (name: string) => nodes().find((n) => n.getAttribute('aria-label') === name)!
const focusedName = () => document.activeElement?.getAttribute('aria-label')
const press = async (key: string) => {
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
  await flushPromises()
}
const warning = () => document.querySelector('.y-app-switcher__warning')?.textContent?.trim() ?? ''

describe('YAppSwitcher', () => {
  it('fans its rings from a trigger near the top-left corner towards the bottom-right', async () => {
    const wrapper = mountSwitcher({ pinned: ['mail', 'term'] })
    vi.spyOn(wrapper.element as HTMLElement, 'getBoundingClientRect').mockReturnValue(new DOMRect(19, 11, 30, 30))
    await open(wrapper)
    const trigger = wrapper.get('.y-app-switcher__trigger')
    expect(trigger.attributes()).toMatchObject({ 'aria-expanded': 'true', 'aria-haspopup': 'menu', 'data-state': 'open' })

    // Origin (34, 26) in a 600 by 400 window: outer ring 290px, inner 180.8px.
    const rings = [...document.querySelectorAll<HTMLElement>('.y-app-switcher__ring')]
    expect(rings.map((r) => r.dataset.ring)).toEqual(['inner', 'outer'])
    expect(parseFloat(rings[0].style.width)).toBeCloseTo(2 * 180.78, 1)
    expect(rings[1].style.width).toBe('580px')
    const mail = nodeNamed('Mail').parentElement!
    const angle = (13 * Math.PI) / 180
    expect(mail.style.left).toBe(`${Math.round(34 + 290 * (192 / 308) * Math.cos(angle))}px`)
    expect(mail.style.top).toBe(`${Math.round(26 + 290 * (192 / 308) * Math.sin(angle))}px`)
    expect(mail.dataset.ring).toBe('inner')
    expect(nodeNamed('Search').parentElement!.dataset.ring).toBe('outer')
    expect([...document.querySelectorAll('.y-app-switcher__ring-label')].map((l) => l.textContent)).toEqual([
      'PINNED',
      'RECENT',
    ])
  })

  it('opens on the current app, describes it with its card, and moves with the arrow keys, wrapping', async () => {
    const wrapper = mountSwitcher({ currentId: 'music', origin: { x: 560, y: 360 } })
    await open(wrapper)
    expect(focusedName()).toBe('Music')
    const card = document.querySelector('.y-app-switcher__card')!
    expect(nodeNamed('Music').getAttribute('aria-describedby')).toBe(card.id)
    expect(card.querySelector('.y-app-switcher__hint')!.textContent).toBe('in Music · enter opens · esc closes')
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain(
      '8 apps. Arrow keys move between apps, Enter opens one, P pins or unpins the highlighted app. ',
    )

    await press('ArrowRight')
    expect(focusedName()).toBe('Mail')
    await press('ArrowUp')
    expect(focusedName()).toBe('Music')
    await press('Home')
    expect(focusedName()).toBe('Mail')
    await press('End')
    expect(focusedName()).toBe('Music')
    expect(nodes().filter((n) => n.tabIndex === 0).map((n) => n.getAttribute('aria-label'))).toEqual(['Music'])
  })

  it('finds apps by typed prefix, forgetting the prefix 700 ms after the last key', async () => {
    vi.useFakeTimers()
    const wrapper = mountSwitcher({ origin: { x: 34, y: 26 } })
    await open(wrapper)
    await press('s')
    expect(focusedName()).toBe('Search')
    await press('e')
    expect(focusedName()).toBe('Search')
    await press('t')
    expect(focusedName()).toBe('Settings')

    vi.advanceTimersByTime(700)
    await press('e')
    expect(focusedName()).toBe('Editor')
    vi.advanceTimersByTime(699)
    await press('x')
    expect(focusedName()).toBe('Editor')
  })

  it('refuses a pin beyond a full ring with a warning, and clears it on an unpin', async () => {
    const pinned = ['mail', 'term', 'sear', 'sett', 'edit', 'cal']
    const wrapper = mountSwitcher({ pinned, origin: { x: 34, y: 26 }, currentId: 'notes' })
    await open(wrapper)
    expect(focusedName()).toBe('Notes')
    await press('p')
    expect(warning()).toBe('Pin ring full — unpin one first.')
    expect(document.querySelector('.y-app-switcher__warning')!.getAttribute('role')).toBe('status')
    expect(wrapper.emitted('update:pinned')).toBeUndefined()

    await press('Home')
    await press('p')
    expect(warning()).toBe('')
    expect(wrapper.emitted('update:pinned')).toEqual([[['term', 'sear', 'sett', 'edit', 'cal']]])
  })

  it('keeps its own pinned list when uncontrolled and draws the pin state on the card', async () => {
    const wrapper = mountSwitcher({ origin: { x: 34, y: 26 } })
    await open(wrapper)
    const pin = () => document.querySelector<HTMLElement>('.y-app-switcher__pin')!
    expect(pin().textContent!.trim()).toBe('◇ pin')
    pin().click()
    await flushPromises()
    expect(pin().textContent!.trim()).toBe('◆ pinned')
    expect(pin().getAttribute('aria-pressed')).toBe('true')
    expect(wrapper.emitted('update:pinned')).toEqual([[['mail']]])
    expect(nodeNamed('Mail').hasAttribute('data-pinned')).toBe(true)
  })

  it('selects an app on click and closes, returning focus to the trigger; offline apps ignore clicks', async () => {
    const wrapper = mountSwitcher({ origin: { x: 34, y: 26 } })
    await open(wrapper)
    nodeNamed('Settings').click()
    await flushPromises()
    expect(nodeNamed('Settings').getAttribute('aria-disabled')).toBe('true')
    expect(wrapper.emitted('select')).toBeUndefined()

    nodeNamed('Terminal').click()
    await flushPromises()
    expect(wrapper.emitted('select')).toEqual([['term']])
    expect(wrapper.emitted('update:open')).toEqual([[true], [false]])
    expect(nodes()).toHaveLength(0)
    expect(document.activeElement).toBe(wrapper.get('.y-app-switcher__trigger').element)
  })

  it('closes on Escape and runs a card action, closing', async () => {
    const wrapper = mountSwitcher({ origin: { x: 34, y: 26 } })
    await open(wrapper)
    await press('Escape')
    expect(nodes()).toHaveLength(0)
    expect(document.activeElement).toBe(wrapper.get('.y-app-switcher__trigger').element)

    await open(wrapper)
    document.querySelector<HTMLElement>('.y-app-switcher__action')!.click()
    await flushPromises()
    expect(wrapper.emitted('action')).toEqual([[{ appId: 'mail', actionId: 'compose' }]])
    expect(nodes()).toHaveLength(0)
  })

  it('closes when the scrim is clicked', async () => {
    const wrapper = mountSwitcher({ origin: { x: 34, y: 26 } })
    await open(wrapper)
    const scrim = document.querySelector('.y-app-switcher-scrim')!
    scrim.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true }))
    scrim.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))
    await flushPromises()
    expect(nodes()).toHaveLength(0)
    expect(wrapper.emitted('update:open')).toEqual([[true], [false]])
  })

  it('opens after the pointer rests 90 ms on the trigger, not when it leaves earlier', async () => {
    vi.useFakeTimers()
    const wrapper = mountSwitcher({ openOnHover: true, origin: { x: 34, y: 26 } })
    await wrapper.trigger('pointerenter')
    vi.advanceTimersByTime(89)
    await wrapper.trigger('pointerleave')
    vi.advanceTimersByTime(200)
    expect(wrapper.emitted('update:open')).toBeUndefined()
    await wrapper.trigger('pointerenter')
    vi.advanceTimersByTime(90)
    expect(wrapper.emitted('update:open')).toEqual([[true]])
  })

  it('on the phone layout shows a sheet of cells with named pin buttons', async () => {
    media.set(PHONE_LAYOUT_QUERY, true)
    const wrapper = mountSwitcher({ pinned: ['term'] })
    await open(wrapper)
    expect(document.querySelector('.y-app-switcher__ring')).toBeNull()
    // A long name is cut under its cell, whole in its tooltip.
    const names = [...document.querySelectorAll('.y-app-switcher__cell-name')].slice(0, 2)
    expect(names.map((name) => [name.textContent, name.getAttribute('title')])).toEqual([['Terminal', 'Terminal'], ['Mail', 'Mail']])
    const pins = [...document.querySelectorAll<HTMLElement>('.y-app-switcher__cell-pin')]
    expect(pins.slice(0, 2).map((p) => [p.getAttribute('aria-label'), p.getAttribute('aria-pressed'), p.textContent!.trim()])).toEqual([
      ['Unpin Terminal', 'true', '◆'],
      ['Pin Mail', 'false', '◇'],
    ])
    await press('ArrowDown')
    expect(focusedName()).toBe('Mail')
  })

  it('draws a monogram for an icon from another origin, with a warning, and for one that fails to load', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const apps = [
      { id: 'far', name: 'far away', icon: 'https://elsewhere.example/icon.png' },
      { id: 'near', name: 'Near', icon: 'data:image/png;base64,AAAA' },
    ]
    const wrapper = mountSwitcher({ apps, origin: { x: 34, y: 26 } })
    await open(wrapper)
    expect(nodeNamed('far away').querySelector('img')).toBeNull()
    expect(nodeNamed('far away').textContent).toContain('F')
    expect(warn.mock.calls.some(([m]) => String(m).startsWith('[YAppSwitcher] '))).toBe(true)
    const image = nodeNamed('Near').querySelector('img')!
    image.dispatchEvent(new Event('error'))
    await nextTick()
    expect(nodeNamed('Near').querySelector('img')).toBeNull()
    expect(nodeNamed('Near').textContent).toContain('N')
    wrapper.unmount()
  })
})
