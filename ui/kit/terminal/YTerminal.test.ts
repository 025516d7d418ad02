import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { REDUCED_MOTION_QUERY } from '../shared/media'
import { useFakeMedia } from '../shared/testing'
import { installSheet } from '../styles/testing'
import { FakeFitAddon, FakeTerminal, resetFakeTerminals } from './testing'
import { findLineLinks, terminalLinkHandler, terminalLinkTarget } from './links'
import YTerminal from './YTerminal.vue'

vi.mock('@xterm/xterm', () => import('./testing').then((m) => m.xtermModule))
vi.mock('@xterm/addon-fit', () => import('./testing').then((m) => m.fitModule))

const media = useFakeMedia()
let wrapper: VueWrapper | undefined

beforeEach(() => resetFakeTerminals())
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

async function terminal(props: Record<string, unknown> = {}) {
  wrapper = mount(YTerminal, { props: { label: 'Build log', ...props }, attachTo: document.body })
  await flushPromises()
  return { term: FakeTerminal.instances.at(-1)!, root: wrapper.element as HTMLElement }
}

describe('YTerminal', () => {
  it('opens the emulator with its sizes and the kit colours, fits it and says it is ready', async () => {
    const remove = installSheet('.y-terminal__host { --y-accent: #ff8800; }')
    FakeFitAddon.failing = true
    const { term, root } = await terminal({ rows: 30, cols: 100, fontSize: 15 })
    remove()
    expect(term.options).toMatchObject({ rows: 30, cols: 100, fontSize: 15, disableStdin: false, cursorBlink: true, allowTransparency: true })
    expect(term.options.theme).toMatchObject({
      background: '#0a0f12',
      cursor: '#ff8800',
      magenta: '#ff8800',
      selectionBackground: 'rgba(77,220,220,0.14)',
      brightRed: '#f87171',
      brightBlack: 'rgba(223,234,235,0.34)',
    })
    expect(term.options.fontFamily).toBe("'JetBrains Mono', ui-monospace, monospace")
    // A failing fit is not a failure to open.
    expect(FakeFitAddon.fits).toBeGreaterThan(0)
    expect(term.element).toBe(root.querySelector('.y-terminal__host'))
    expect(wrapper!.emitted('ready')).toHaveLength(1)
    expect(root.hasAttribute('data-ready')).toBe(true)
    expect(root.getAttribute('role')).toBe('application')
    expect(root.getAttribute('aria-label')).toBe('Build log')
  })

  it('emits typed text only while it takes input, and read-only can change while open', async () => {
    const { term, root } = await terminal()
    term.dataEmitter.fire('ls\r')
    await wrapper!.setProps({ readonly: true })
    expect(term.options.disableStdin).toBe(true)
    expect(root.getAttribute('role')).toBe('log')
    term.dataEmitter.fire('rm -rf\r')
    await wrapper!.setProps({ readonly: false })
    expect(term.options.disableStdin).toBe(false)
    term.dataEmitter.fire('q')
    expect(wrapper!.emitted('data')).toEqual([['ls\r'], ['q']])
  })

  it.each([
    [{ key: 'Escape' }, true],
    [{ key: 'Escape', ctrlKey: true }, false],
    [{ key: 'Escape', shiftKey: true }, false],
    [{ key: 'a' }, false],
  ])('key %j leaves the terminal: %s', async (key, leaves) => {
    const { term } = await terminal()
    term.press(key)
    expect(term.blurred).toBe(leaves ? 1 : 0)
    // Escape alone never reaches the program; with a modifier it does.
    const sentEscape = wrapper!.emitted('data')?.some(([text]) => text === '\x1b') ?? false
    expect(sentEscape).toBe(key.key === 'Escape' && !leaves)
  })

  it('registers the OSC handlers again when the list changes', async () => {
    const first = vi.fn(() => true)
    const second = vi.fn(() => true)
    const { term } = await terminal({ onOscHandler: [{ code: 52, handler: first }] })
    expect(term.osc(52).map((hook) => hook.handler)).toEqual([first])
    await wrapper!.setProps({ onOscHandler: [{ code: 7, handler: second }] })
    expect(term.osc(52)).toEqual([])
    expect(term.osc(7).map((hook) => hook.handler)).toEqual([second])
  })

  it('follows the reduced-motion preference while open', async () => {
    media.set(REDUCED_MOTION_QUERY, true)
    const { term } = await terminal()
    expect(term.options.cursorBlink).toBe(false)
    media.set(REDUCED_MOTION_QUERY, false)
    await flushPromises()
    expect(term.options.cursorBlink).toBe(true)
  })

  it('lets go of the emulator, its handlers and its listeners when unmounted', async () => {
    const { term } = await terminal({ onOscHandler: [{ code: 52, handler: () => true }] })
    wrapper!.unmount()
    wrapper = undefined
    expect(term.disposed).toBe(true)
    expect(term.osc(52)).toEqual([])
    expect(term.dataEmitter.size).toBe(0)
    expect(term.linkProviders).toEqual([])
  })

  it('creates nothing when unmounted before the emulator has loaded', async () => {
    wrapper = mount(YTerminal, { props: { label: 'x' } })
    wrapper.unmount()
    wrapper = undefined
    await flushPromises()
    expect(FakeTerminal.instances).toEqual([])
  })

  it('hands a clicked https link to its opener and nothing else anywhere', async () => {
    const openLink = vi.fn()
    const windowOpen = vi.spyOn(window, 'open')
    const confirm = vi.fn(() => true)
    vi.stubGlobal('confirm', confirm)
    const { term } = await terminal({ openLink })
    const handler = term.options.linkHandler as ReturnType<typeof terminalLinkHandler>
    for (const url of ['javascript:alert(1)', 'http://example.com', 'file:///etc/passwd', '//evil.example', 'https://example.com/a?b=1']) {
      handler.activate(new MouseEvent('click'), url, { start: { x: 1, y: 1 }, end: { x: 1, y: 1 } })
    }
    expect(openLink.mock.calls).toEqual([['https://example.com/a?b=1']])
    expect(windowOpen).not.toHaveBeenCalled()
    expect(confirm).not.toHaveBeenCalled()
  })
})

describe('terminal links', () => {
  it.each([
    ['https://example.com/x', 'https://example.com/x'],
    ['  https://example.com ', 'https://example.com'],
    ['HTTPS://example.com', 'HTTPS://example.com'],
    ['java\tscript:alert(1)', undefined],
    ['http://example.com', undefined],
    ['/relative/path', undefined],
    ['#fragment', undefined],
    ['data:text/html,x', undefined],
  ])('%j may open as %j', (text, url) => {
    expect(terminalLinkTarget(text)).toBe(url)
  })

  it('finds https addresses in a line without the sentence around them', () => {
    const open = vi.fn()
    const links = findLineLinks('see https://a.example/x). or http://b.example and https://c.example/?q=1.', 3, open)
    expect(links.map((link) => [link.text, link.range.start.x, link.range.end.x, link.range.start.y])).toEqual([
      ['https://a.example/x', 5, 23, 3],
      ['https://c.example/?q=1', 51, 72, 3],
    ])
    links[1].activate(new MouseEvent('click'), links[1].text)
    expect(open).toHaveBeenCalledWith('https://c.example/?q=1')
  })
})
