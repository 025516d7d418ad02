import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { deskOnHarness, machine, uiDocument } from './harness'
import type { MenuKey } from './types'

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 })
})
afterEach(() => {
  vi.useRealTimers()
})

const toasts = (h: ReturnType<typeof deskOnHarness>) => h.session.state.toasts.map((t) => [t.title, t.text])
const uiEvents = (h: ReturnType<typeof deskOnHarness>) =>
  h.sent().map((m) => (m.kind === 'ui' ? JSON.parse(m.body!) : m.kind))

describe('input', () => {
  it('sends keys and pointer reports in pieces of 16 KiB', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24))
    expect(h.session.key(1, new Uint8Array(16_385).fill(97))).toBe(true)
    expect(h.session.pointer(1, Uint8Array.of(27, 91, 60))).toBe(true)
    expect(h.sent().map((m) => [m.kind, m.body!.length])).toEqual([['key', 16_384], ['key', 1], ['ptr', 3]])
  })

  it('sends nothing while read-only or while the transport is down', () => {
    let readOnly = false
    const h = deskOnHarness(3, { readonly: () => readOnly })
    h.feed(machine.open(1, 'ui', 300, 200, 'app'))
    readOnly = true
    expect(h.session.key(1, Uint8Array.of(97))).toBe(false)
    h.session.uiEvent(1, 'name', 'click', null)
    h.session.move(1, { x: 0, y: 0, w: 400, h: 300 })
    h.session.close(1)
    h.session.launch('notes')
    expect(h.kinds()).toEqual([])
    readOnly = false
    h.transportState = 'closed'
    expect(h.session.key(1, Uint8Array.of(97))).toBe(false)
    expect(h.kinds()).toEqual([])
  })

  it.each<[string, 'tty' | 'fb', string, MenuKey, string]>([
    ['a picture window under the all-keys flag', 'fb', '\x1b[=8;1u', 'ctrl+w', '\x1b[119;5u\x1b[119;5:3u'],
    ['a picture window without it', 'fb', '', 'ctrl+w', '\x17'],
    ['a terminal, whose emulator speaks the protocol itself', 'tty', '\x1b[=8;1u', 'ctrl+t', '\x14'],
    ['ctrl+n', 'tty', '', 'ctrl+n', '\x0e'],
    ['ctrl+tab', 'tty', '', 'ctrl+tab', '\t'],
    ['escape', 'fb', '', 'escape', '\x1b'],
  ])('sends menu keys to %s', async (_name, kind, modes, menuKey, bytes) => {
    const h = deskOnHarness()
    h.feed(machine.open(1, kind, 80, 24))
    if (modes) h.feed(machine.tty(1, modes))
    await h.session.settled()
    h.sent()
    h.session.sendKey(1, menuKey)
    expect(h.sent()).toEqual([{ win: 1, kind: 'key', body: bytes }])
  })

  it('sends no menu keys to an app interface window', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'ui', 300, 200))
    h.session.sendKey(1, 'ctrl+w')
    expect(h.kinds()).toEqual([])
  })
})

describe('app interface events', () => {
  it('debounces typing per field, keeps the typed text shown until the app acknowledges it', async () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'ui', 300, 200), machine.ui(1, 1, uiDocument()))
    await h.session.settled()
    for (const value of ['a', 'ab', 'abc', 'abcd', 'abcde']) {
      h.session.uiEvent(1, 'name', 'input', value)
      vi.advanceTimersByTime(20)
    }
    expect(uiEvents(h)).toEqual([{ seq: 1, node: 'name', event: 'input', value: 'a' }])
    expect(h.session.displayValue(1, 'name', '')).toBe('abcde')
    vi.advanceTimersByTime(70)
    expect(uiEvents(h)).toEqual([{ seq: 2, node: 'name', event: 'input', value: 'abcde' }])

    // The app has seen event 1 only: what the user typed stays.
    h.feed(machine.ui(1, 2, { v: 1, base: 1, rev: 2, ack: 1, ops: [{ o: 'set', id: 'name', p: { value: 'a' } }] }))
    await h.session.settled()
    expect(h.session.displayValue(1, 'name', 'a')).toBe('abcde')
    h.feed(machine.ui(1, 2, { v: 1, base: 2, rev: 3, ack: 2, ops: [{ o: 'set', id: 'name', p: { value: 'ABCDE' } }] }))
    await h.session.settled()
    expect(h.session.displayValue(1, 'name', 'ABCDE')).toBe('ABCDE')
  })

  it('sends what waits for a field before a change or a click on it', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'ui', 300, 200))
    h.session.uiEvent(1, 'name', 'input', 'a')
    h.session.uiEvent(1, 'name', 'input', 'ab')
    h.session.uiEvent(1, 'name', 'change', 'ab')
    h.session.uiEvent(1, 'name', 'input', 'abc')
    h.session.uiEvent(1, 'name', 'submit', null)
    expect(uiEvents(h).map((e) => [e.seq, e.event, e.value])).toEqual([
      [1, 'input', 'a'],
      [2, 'input', 'ab'],
      [3, 'change', 'ab'],
      [4, 'input', 'abc'],
      [5, 'submit', null],
    ])
    vi.advanceTimersByTime(1_000)
    expect(h.sent()).toEqual([])
  })

  it.each([
    [2, []],
    [3, ['key', 'blur', 'scroll']],
  ])('at level %i sends key, blur and scroll events: %o', (level, sent) => {
    const h = deskOnHarness(level)
    h.feed(machine.open(1, 'ui', 300, 200))
    for (const event of ['key', 'blur', 'scroll']) h.session.uiEvent(1, 'name', event, null)
    expect(uiEvents(h).map((e) => e.event)).toEqual(sent)
  })

  it('drops a debounced event when its window was replaced', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'ui', 300, 200))
    h.session.uiEvent(1, 'name', 'input', 'a')
    h.session.uiEvent(1, 'name', 'input', 'ab')
    h.feed(machine.open(1, 'ui', 300, 200))
    h.sent()
    vi.advanceTimersByTime(1_000)
    expect(h.sent()).toEqual([])
  })
})

describe('window actions', () => {
  it('shows a move at once and snaps back after 3 s without the machine confirming it', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24))
    h.session.move(1, { x: 100.4, y: -9_999, w: 50, h: 300.6 })
    expect(h.sent()).toEqual([{ win: 1, kind: 'move', body: '{"x":100,"y":-4096,"w":160,"h":301}' }])
    expect(h.session.state.windows[1]).toMatchObject({ x: 100, y: -4096, w: 160, h: 301, moving: true })
    vi.advanceTimersByTime(3_000)
    expect(h.session.state.windows[1]).toMatchObject({ x: 32, y: 32, w: 688, h: 448, moving: false })

    h.session.move(1, { x: 200, y: 200, w: 400, h: 300 })
    h.feed(machine.geom(1, 200, 200, 400, 300, 5))
    vi.advanceTimersByTime(3_000)
    expect(h.session.state.windows[1]).toMatchObject({ x: 200, y: 200, w: 400, h: 300, z: 5, moving: false })
  })

  it('raises and restores a window on focus, and moves the focus off a minimised one', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24), machine.open(2, 'tty', 80, 24), 'win;1;state;min')
    h.session.focus(1)
    expect(h.session.state.windows[1]).toMatchObject({ z: 3, state: 'normal' })
    expect(h.session.state.focus).toBe(1)
    h.session.setState(1, 'min')
    expect(h.session.state.focus).toBe(2)
    expect(h.kinds()).toEqual(['focus', 'state'])
  })

  it('sends the first size at once, later ones after 100 ms, never the same twice, and waits while held', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24))
    const sizes = () => h.sent().map((m) => m.body)
    h.session.resize(1, 80, 24)
    expect(sizes()).toEqual([])
    h.session.resize(1, 100, 30)
    expect(sizes()).toEqual([])
    vi.advanceTimersByTime(100)
    expect(sizes()).toEqual(['{"w":100,"h":30}'])
    expect(h.session.state.windows[1]).toMatchObject({ cols: 100, rows: 30 })
    h.session.holdResize(1, true)
    h.session.resize(1, 120, 40)
    vi.advanceTimersByTime(500)
    expect(sizes()).toEqual([])
    h.session.holdResize(1, false)
    vi.advanceTimersByTime(100)
    expect(sizes()).toEqual(['{"w":120,"h":40}'])
  })

  it('fits an app window to its limits before sending its size', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'fb', 320, 200), machine.app(1, { fit: 'exact', min: [200, 100], aspect: [16, 9] }))
    h.session.resize(1, 100, 500)
    expect(h.sent().map((m) => m.body)).toEqual(['{"w":201,"h":113}'])
  })
})

describe('closing', () => {
  it('sends close three times, 3 s apart, then shows the window again with a notice', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24, 'build'), machine.open(2, 'tty', 80, 24), machine.focus(1))
    h.session.close(1)
    expect(h.session.state.windows[1].closing).toBe(true)
    expect(h.session.state.focus).toBe(2)
    h.session.close(1)
    const sent: number[] = []
    for (let t = 0; t < 9_000; t += 1_000) {
      if (h.kinds().includes('close')) sent.push(t)
      vi.advanceTimersByTime(1_000)
    }
    expect(sent).toEqual([0, 3_000, 6_000])
    expect(h.session.state.windows[1].closing).toBe(false)
    expect(toasts(h)).toEqual([['build', "It didn't close. Try again."]])
    h.feed(machine.close(1))
    expect(h.session.state.toasts).toEqual([])
  })

  it('asks an app that handles closing, and a double click does not force it', () => {
    const h = deskOnHarness(3)
    h.feed(machine.open(1, 'ui', 300, 200, 'Editor'), machine.app(1, { fit: 'exact', close: true }))
    h.session.close(1)
    expect(h.session.state.windows[1]).toMatchObject({ closeAsk: 'asking', closing: false })
    vi.advanceTimersByTime(300)
    h.session.close(1)
    h.feed(machine.closing(1, true))
    expect(h.kinds()).toEqual(['close'])
    vi.advanceTimersByTime(5_000)
    expect(h.session.state.windows[1].closeAsk).toBe('asking')
    expect(h.session.state.toasts).toEqual([])
    h.session.close(1)
    expect(h.kinds()).toEqual(['end'])
    expect(h.session.state.windows[1]).toMatchObject({ closing: true, closeAsk: null })
  })

  it('shows "stayed" for 10 s when the app stays open', () => {
    const h = deskOnHarness(3)
    h.feed(machine.open(1, 'ui', 300, 200), machine.app(1, { fit: 'exact', close: true }))
    h.session.close(1)
    h.feed(machine.closing(1, false))
    expect(h.session.state.windows[1].closeAsk).toBe('stayed')
    vi.advanceTimersByTime(10_000)
    expect(h.session.state.windows[1].closeAsk).toBeNull()
  })

  it('gives up on a question nobody answers, and a sync clears one being asked', () => {
    const h = deskOnHarness(3)
    h.feed(machine.open(1, 'ui', 300, 200, 'Editor'), machine.app(1, { fit: 'exact', close: true }))
    h.session.close(1)
    vi.advanceTimersByTime(3_000)
    expect(h.session.state.windows[1].closeAsk).toBeNull()
    expect(toasts(h)).toEqual([['Editor', "It didn't close. Try again."]])
    h.session.close(1)
    h.feed(machine.sync([{ id: 1, kind: 'ui', title: 'Editor' }]))
    expect(h.session.state.windows[1].closeAsk).toBeNull()
  })

  it('ends an app window anyway on request', () => {
    const h = deskOnHarness(3)
    h.feed(machine.open(1, 'ui', 300, 200), machine.app(1, { fit: 'exact', close: true }))
    h.session.closeAnyway(1)
    expect(h.kinds()).toEqual(['end'])
  })

  it('asks again when the transport comes back', () => {
    const h = deskOnHarness(3)
    h.feed(machine.open(1, 'ui', 300, 200), machine.app(1, { fit: 'exact', close: true }), machine.open(2, 'tty', 80, 24))
    h.transportState = 'connecting'
    h.session.close(1)
    h.session.close(2)
    expect(h.kinds()).toEqual([])
    h.transportState = 'open'
    h.session.resumed()
    expect(h.sent().map((m) => [m.win, m.kind])).toEqual([[0, 'caps'], [1, 'close'], [2, 'close']])
  })
})

describe('launching', () => {
  it('shows the app as opening until its window comes, or says it did not open after 15 s', () => {
    const h = deskOnHarness()
    h.session.launch('notes', 'Notes')
    h.session.launch('calc')
    expect(h.sent().map((m) => m.body)).toEqual(['{"name":"notes"}', '{"name":"calc"}'])
    expect(h.session.state.opening.map((o) => o.title)).toEqual(['Notes', 'calc'])
    h.feed(machine.open(5, 'ui', 300, 200, 'Notes'))
    expect(h.session.state.opening.map((o) => o.title)).toEqual(['calc'])
    vi.advanceTimersByTime(15_000)
    expect(h.session.state.opening).toEqual([])
    expect(toasts(h)).toEqual([['calc', "It didn't open. Try again."]])
  })

  it('keeps one launch per app while the transport is down and sends it on resume', () => {
    const h = deskOnHarness()
    h.transportState = 'connecting'
    h.session.launch('notes')
    h.session.launch('notes')
    vi.advanceTimersByTime(20_000)
    expect(h.session.state.opening).toHaveLength(1)
    h.transportState = 'open'
    h.session.resumed()
    expect(h.sent().filter((m) => m.kind === 'launch').map((m) => m.body)).toEqual(['{"name":"notes"}'])
  })

  it('opens terminals and asks for the window tree', () => {
    const h = deskOnHarness()
    h.session.shell()
    h.session.shell('/srv/a "b"')
    h.session.sync()
    expect(h.sent().map((m) => [m.kind, m.body])).toEqual([
      ['shell', '{}'],
      ['shell', '{"cwd":"/srv/a \\"b\\""}'],
      ['sync', '{}'],
    ])
  })
})
