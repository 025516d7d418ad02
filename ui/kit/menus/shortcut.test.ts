import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { h } from 'vue'
import { isApplePlatform, splitShortcut } from './shortcut'
import YDropdownMenu from './YDropdownMenu.vue'
import YKbd from './YKbd.vue'

const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15'
const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15'

afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

function onPlatform(userAgent: string) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent)
}

describe('splitShortcut', () => {
  it.each([
    ['Meta+Shift+p', ['⌘', '⇧', 'P'], ['Ctrl', 'Shift', 'P']],
    ['ctrl+PageDown', ['⌃', 'PageDown'], ['Ctrl', 'PageDown']],
    [' cmd + option + enter ', ['⌘', '⌥', '⏎'], ['Ctrl', 'Alt', 'Enter']],
    ['esc', ['Esc'], ['Esc']],
    ['backspace+delete+tab', ['⌫', '⌦', '⇥'], ['Backspace', 'Delete', 'Tab']],
    ['up+down+left+right', ['↑', '↓', '←', '→'], ['↑', '↓', '←', '→']],
    ['shift+space', ['⇧', 'Space'], ['Shift', 'Space']],
    ['alt+/', ['⌥', '/'], ['Alt', '/']],
    ['meta++k', ['⌘', 'K'], ['Ctrl', 'K']],
  ])('%j gives the Apple and the other platforms their own caps', (text, apple, other) => {
    expect(splitShortcut(text, { apple: true })).toEqual(apple)
    expect(splitShortcut(text, { apple: false })).toEqual(other)
  })

  it.each([
    [MAC, true],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', true],
    [LINUX, false],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false],
  ])('reads the platform from %j', (agent, apple) => {
    expect(isApplePlatform(agent)).toBe(apple)
  })
})

describe('YKbd', () => {
  it.each([
    [MAC, ['⌘', 'K']],
    [LINUX, ['Ctrl', 'K']],
  ])('names meta+k for the platform (%s)', async (agent, caps) => {
    onPlatform(agent)
    const wrapper = mount(YKbd, { props: { keys: 'meta+k' } })
    await flushPromises()
    expect(wrapper.findAll('.y-kbd__key').map((k) => k.text())).toEqual(caps)
    expect(wrapper.element.tagName).toBe('KBD')
  })

  it('draws its slot as one key cap', () => {
    const wrapper = mount(YKbd, { slots: { default: 'F8' } })
    expect(wrapper.findAll('.y-kbd__key').map((k) => k.text())).toEqual(['F8'])
  })

  // Menu rows and key caps must agree: off a Mac, meta is Control in both.
  it.each([MAC, LINUX])('shows the same keys as a menu row on %s', async (agent) => {
    onPlatform(agent)
    const shortcut = 'meta+shift+delete'
    const kbd = mount(YKbd, { props: { keys: shortcut } })
    const menu = mount(YDropdownMenu, {
      props: { open: true, items: [{ id: 'wipe', type: 'item', label: 'Wipe', shortcut }] },
      slots: { trigger: () => h('button', 'Menu') },
      attachTo: document.body,
    })
    await flushPromises()
    const rowCaps = [...document.querySelectorAll('.y-menu-item__key')].map((k) => k.textContent)
    expect(rowCaps).toEqual(kbd.findAll('.y-kbd__key').map((k) => k.text()))
    menu.unmount()
  })
})
