import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { isReactive } from 'vue'
import { decodeUtf8Strict } from '../bytes'
import { deskHarness, deskOnHarness, machine, solidPicture, uiDocument } from './harness'
import { DIDNT_OPEN, NOT_BACK } from './desktop'

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 })
})
afterEach(() => {
  vi.useRealTimers()
})

const CAPS_AT_3 = 'caps;v=2;desktop=1;fb=1.2.3;ui=2;tty=1;px=1280x760;dpr=2;cell=7.8x17;chrome=2x34;clip=0;close=1;screen=0badcafe;vis=1'
const tree = (...windows: Array<Record<string, unknown>>) => windows
const text = (bytes: Uint8Array) => decodeUtf8Strict(bytes)

describe('capability answers', () => {
  it('waits for the layout, answers once, and answers again when the desk turns out to run at level 3', () => {
    let layout: (() => void) | null = null
    const h = deskHarness({ laidOut: (done) => (layout = done) })
    h.feed(machine.capsQuestion)
    expect(h.sent()).toEqual([])
    h.feed(machine.capsQuestion)
    layout!()
    const first = h.sent()
    expect(first.map((m) => m.body)).toEqual([CAPS_AT_3.replace('ui=2', 'ui=1').replace('close=1', 'close=0')])
    vi.advanceTimersByTime(250)
    expect(h.sent()).toEqual([])

    h.feed(machine.on(3))
    expect(h.session.state).toMatchObject({ on: true, level: 3, r2: true, answered: true })
    expect(h.sent().map((m) => m.body)).toEqual([CAPS_AT_3])
  })

  it('answers after 250 ms when the layout never reports', () => {
    const h = deskHarness({ laidOut: () => {} })
    h.feed(machine.capsQuestion)
    vi.advanceTimersByTime(249)
    expect(h.kinds()).toEqual([])
    vi.advanceTimersByTime(1)
    expect(h.kinds()).toEqual(['caps'])
  })

  it('drops level 3 on a new caps question, so the answer offers neither ui 2 nor close', () => {
    const h = deskOnHarness(3)
    h.feed(machine.capsQuestion)
    expect(h.session.state.r2).toBe(false)
    expect(h.sent()[0].caps).toMatchObject({ ui: '1', close: '0' })
  })

  it('ignores a desk that reports on before this page took part', () => {
    const onDesk = vi.fn()
    const h = deskHarness({ onDesk })
    h.feed(machine.on(3))
    expect(h.session.state.on).toBe(false)
    expect(onDesk).not.toHaveBeenCalled()
  })

  it('never answers while read-only or when told not to, but a read-only page still follows the desk', () => {
    const watcher = deskHarness({ readonly: () => true })
    watcher.feed(machine.capsQuestion, machine.on(3))
    expect(watcher.kinds()).toEqual([])
    expect(watcher.session.state.on).toBe(true)
    const quiet = deskHarness({ answerCaps: () => false })
    quiet.feed(machine.capsQuestion, machine.on(3))
    expect(quiet.kinds()).toEqual([])
    expect(quiet.session.state.on).toBe(false)
  })

  it('answers again after a debounced screen change only when the geometry changed', () => {
    let width = 1280
    const h = deskOnHarness(3, { screen: () => ({ w: width, h: 760, dpr: 2, cell: { w: 7.8, h: 17 }, chrome: null }) })
    h.session.screenChanged()
    vi.advanceTimersByTime(100)
    expect(h.kinds()).toEqual([])
    width = 1000
    h.session.screenChanged()
    vi.advanceTimersByTime(50)
    h.session.screenChanged()
    vi.advanceTimersByTime(100)
    expect(h.sent().map((m) => m.caps?.px)).toEqual(['1000x760'])
  })

  it('tells the machine when the page is hidden and shown again', () => {
    let shown = true
    const h = deskOnHarness(3, { visible: () => shown })
    shown = false
    h.session.visibilityChanged()
    expect(h.sent().map((m) => m.body)).toEqual(['caps;v=2;desktop=1;fb=1.2.3;ui=2;tty=1;clip=0;close=1;screen=0badcafe;vis=0'])
    h.session.visibilityChanged()
    expect(h.kinds()).toEqual([])
    shown = true
    h.session.visibilityChanged()
    expect(h.sent().map((m) => m.caps?.vis)).toEqual(['1'])
    h.session.leaving()
    expect(h.sent().map((m) => m.caps?.vis)).toEqual(['0'])
  })
})

describe('attention', () => {
  it('re-asserts this screen after someone else used the desk, at most every 2 s', () => {
    const h = deskOnHarness(3)
    h.feed(machine.open(1, 'tty', 80, 24), machine.open(2, 'tty', 80, 24), 'win;2;state;min')
    h.session.resize(1, 100, 30)
    h.session.resize(2, 90, 30)
    h.sent()
    h.session.attention('input')
    expect(h.kinds()).toEqual([])

    vi.advanceTimersByTime(5_001)
    h.feed(machine.sync([{ id: 1, kind: 'tty', cols: 100, rows: 30 }, { id: 2, kind: 'tty', state: 'min' }]))
    h.session.attention('input')
    expect(h.sent().map((m) => [m.win, m.kind, m.body?.startsWith('caps') ? 'caps' : m.body])).toEqual([
      [0, 'caps', 'caps'],
      [1, 'resize', '{"w":100,"h":30}'],
    ])
    h.session.attention('focus')
    expect(h.kinds()).toEqual([])
    vi.advanceTimersByTime(2_000)
    h.session.attention('focus')
    expect(h.kinds()).toEqual(['caps', 'resize'])
    expect(h.session.stats()).toMatchObject({ reassertions: 2 })
  })
})

describe('windows', () => {
  it('keeps at most 16 windows and replaces a window whose id opens again', async () => {
    const h = deskOnHarness()
    for (let id = 1; id <= 16; id++) h.feed(machine.open(id, 'tty', 80, 24, `t${id}`))
    h.feed(machine.open(17, 'tty', 80, 24, 'one too many'))
    expect(Object.keys(h.session.state.windows)).toHaveLength(16)
    expect(h.session.state.windows[17]).toBeUndefined()

    h.feed(machine.tty(3, 'old screen'))
    h.feed(machine.open(3, 'fb', 320, 200, 'again'))
    await h.session.settled()
    const replaced = h.session.state.windows[3]
    expect(replaced).toMatchObject({ kind: 'fb', title: 'again', w: 320, h: 200, opened: 17 })
    const seen: string[] = []
    h.session.subscribeTty(3, (bytes) => seen.push(text(bytes)!))
    expect(seen).toEqual([])
  })

  it.each([
    ['a terminal', machine.open(1, 'tty', 80, 24), { w: 688, h: 448, cols: 80, rows: 24, x: 32, y: 32 }],
    ['a tiny picture', machine.open(1, 'fb', 10, 10), { w: 160, h: 120 }],
    ['an app interface', machine.open(1, 'ui', 400, 300), { w: 400, h: 332 }],
  ])('sizes and places %s', (_name, open, expected) => {
    const h = deskOnHarness()
    h.feed(open)
    expect(h.session.state.windows[1]).toMatchObject({ ...expected, state: 'normal', z: 1 })
  })

  it('cascades new windows and stacks each above the others', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24), machine.open(2, 'tty', 80, 24))
    expect(h.session.state.windows[2]).toMatchObject({ x: 60, y: 60, z: 2 })
  })

  it('follows title, focus, state and geometry, and moves the focus when the focused window closes', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24), machine.open(2, 'tty', 80, 24))
    h.feed(machine.title(1, 'build'), machine.focus(1), 'win;1;state;max', machine.geom(1, -5, 7, 500, 300, 9))
    expect(h.session.state.windows[1]).toMatchObject({ title: 'build', state: 'max', x: -5, y: 7, w: 500, h: 300, z: 9 })
    expect(h.session.state.focus).toBe(1)
    h.feed(machine.close(1))
    expect(h.session.state.windows[1]).toBeUndefined()
    expect(h.session.state.focus).toBe(2)
  })

  it('is reactive, so components follow it', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24))
    expect(isReactive(h.session.state.windows[1])).toBe(true)
  })

  it('ignores window messages while the desk is off and drops everything when it goes off', () => {
    const onDesk = vi.fn()
    const h = deskOnHarness(3, { onDesk })
    h.feed(machine.open(1, 'tty', 80, 24))
    h.feed(machine.off)
    expect(h.session.state).toMatchObject({ on: false, level: 0, r2: false, windows: {}, focus: null })
    expect(onDesk.mock.calls).toEqual([[true], [false]])
    h.feed(machine.open(2, 'tty', 80, 24))
    expect(h.session.state.windows).toEqual({})
    // No longer taking part: a desk on must follow a new question or request.
    h.feed(machine.on(3))
    expect(h.session.state.on).toBe(false)
  })

  it('hands console text to onText only while the desk is off', () => {
    const onText = vi.fn()
    const h = deskHarness({ onText })
    h.feed({ text: 'login: ' }, machine.capsQuestion, machine.on(3), { text: 'noise' })
    expect(onText.mock.calls.map(([bytes]) => text(bytes))).toEqual(['login: '])
  })

  it('takes the launcher and remembers the refusal sentence', () => {
    const onRefused = vi.fn()
    const h = deskOnHarness(3, { onRefused })
    h.feed(machine.apps({ schema: 1, groups: [{ name: 'Tools', items: [{ name: 'notes', title: 'Notes' }] }] }))
    expect(h.session.state.launcher?.groups[0].items[0]).toMatchObject({ name: 'notes', title: 'Notes' })
    h.feed(machine.refused('Not on this plan.'))
    expect(h.session.state.refused).toBe('Not on this plan.')
    expect(onRefused).toHaveBeenCalledWith('Not on this plan.')
  })
})

describe('terminal output', () => {
  it('keeps a tail so a terminal opened later shows the same screen, within 64 KiB', async () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24))
    const live: string[] = []
    h.session.subscribeTty(1, (bytes) => live.push(text(bytes)!))
    h.feed(machine.tty(1, 'hello '), machine.tty(1, 'world'))
    await h.session.settled()
    expect(live).toEqual(['hello ', 'world'])
    const later: string[] = []
    h.session.subscribeTty(1, (bytes) => later.push(text(bytes)!))
    expect(later).toEqual(['hello world'])

    const block = 'x'.repeat(16_384)
    for (let i = 0; i < 5; i++) h.feed(machine.tty(1, block))
    await h.session.settled()
    // Whole chunks go from the front while the rest still holds 64 KiB.
    let kept = ''
    h.session.subscribeTty(1, (bytes) => (kept = text(bytes)!))
    expect(kept).toBe(block.repeat(4))
  })

  it('answers a picture window program asking for its keyboard flags', async () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'fb', 100, 100))
    h.feed(machine.tty(1, '\x1b[=8;1u\x1b[?u'))
    await h.session.settled()
    expect(h.sent()).toEqual([{ win: 1, kind: 'key', body: '\x1b[?8u' }])
    expect(h.session.modes(1)?.keyboardFlags()).toBe(8)
  })

  const screen = 'prompt$ ls\r\n' + 'file '.repeat(60)
  it.each([
    ['an identical redraw is kept', screen, 'kept', [screen]],
    ['a different redraw replaces the screen', screen.replace('ls', 'pwd'), 'drawn', [screen, `\x1bc${screen.replace('ls', 'pwd')}`]],
    ['a short redraw must equal the whole screen', 'file ', 'drawn', [screen, '\x1bcfile ']],
  ])('after a sync, %s', async (_name, redraw, outcome, delivered) => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24))
    const seen: string[] = []
    h.session.subscribeTty(1, (bytes) => seen.push(text(bytes)!))
    h.feed(machine.tty(1, screen))
    await h.session.settled()
    // The redraw arrives in two pieces, in the same chunk as the sync.
    const full = `\x1bc${redraw}`
    h.feed(machine.sync(tree({ id: 1, kind: 'tty', cols: 80, rows: 24 })), machine.tty(1, full.slice(0, 40)), machine.tty(1, full.slice(40)))
    await h.session.settled()
    expect(seen).toEqual(delivered)
    const stats = h.session.stats() as Record<string, number>
    expect(outcome === 'kept' ? stats.replaysKept : stats.replaysDrawn).toBe(1)
  })

  it('draws a reset that arrives in a later chunk than the sync', async () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24), machine.tty(1, 'same'))
    h.feed(machine.sync(tree({ id: 1, kind: 'tty' })))
    h.feed(machine.tty(1, '\x1bcsame'))
    const seen: string[] = []
    await h.session.settled()
    h.session.subscribeTty(1, (bytes) => seen.push(text(bytes)!))
    expect(seen).toEqual(['same\x1bcsame'])
  })
})

describe('window tree sync', () => {
  it('updates, adds and drops windows, and takes the focus and settings', () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'tty', 80, 24, 'one'), machine.open(2, 'ui', 300, 200, 'gone soon'), machine.open(3, 'tty', 80, 24))
    const first = h.session.state.windows[1]
    h.feed(
      machine.sync(
        tree(
          { id: 1, kind: 'tty', title: 'renamed', x: 5, y: 6, w: 700, h: 500, z: 4, cols: 100, rows: 30 },
          { id: 3, kind: 'fb', title: 'now a picture' },
          { id: 9, kind: 'ui', title: 'new' },
        ),
        { focus: 9, settings: { wallpaper: 'grid' } },
      ),
    )
    const windows = h.session.state.windows
    expect(Object.keys(windows)).toEqual(['1', '3', '9'])
    expect(windows[1]).toBe(first)
    expect(windows[1]).toMatchObject({ title: 'renamed', x: 5, y: 6, w: 700, h: 500, z: 4, cols: 100, rows: 30 })
    expect(windows[3]).toMatchObject({ kind: 'fb', title: 'now a picture' })
    expect(h.session.state.focus).toBe(9)
    expect(h.session.state.settings?.wallpaper).toBe('grid')
  })

  it('counts a sync long after this page asked as someone else using the desk', () => {
    const h = deskOnHarness()
    h.feed(machine.sync([]))
    expect(h.session.sharedSeen()).toBe(false)
    vi.advanceTimersByTime(5_001)
    h.feed(machine.sync([]))
    expect(h.session.sharedSeen()).toBe(true)
    vi.advanceTimersByTime(300_001)
    expect(h.session.sharedSeen()).toBe(false)
  })
})

describe('pictures and app interfaces', () => {
  it('decodes pictures in order and bumps the desktop revision for window 0 without a record', async () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'fb', 4, 2), machine.fb(1, 4, 2, solidPicture(4, 2)))
    h.feed(`fb;2;2;${btoa(String.fromCharCode(...solidPicture(2, 2)))}`)
    await h.session.settled()
    expect(h.session.state.windows[1]).toMatchObject({ hasPicture: true, pictureRev: 1 })
    expect(h.session.picture(1)?.rgba.slice(0, 4)).toEqual(Uint8Array.of(9, 8, 7, 255))
    expect(h.session.desktopRev).toBe(1)
    expect(h.session.picture(0)?.width).toBe(2)
    h.feed('win;1;fbclose')
    await h.session.settled()
    expect(h.session.state.windows[1]).toMatchObject({ hasPicture: false, pictureRev: 2 })
    expect(h.session.picture(1)).toBeNull()
  })

  it('drops a decoded picture or document when its window was replaced meanwhile', async () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'fb', 4, 2))
    // Both decodes are queued, then the window is replaced within the same chunk.
    h.feed(machine.fb(1, 4, 2, solidPicture(4, 2)), machine.ui(1, 1, uiDocument({ title: 'old' })), machine.open(1, 'fb', 4, 2, 'new'))
    await h.session.settled()
    expect(h.session.state.windows[1]).toMatchObject({ title: 'new', hasPicture: false, pictureRev: 0, hasUi: false, uiRev: 0 })
    expect(h.session.picture(1)).toBeNull()
    expect(h.session.document(1)).toBeNull()
  })

  it('takes documents and patches, and the document title when the window has none', async () => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'ui', 300, 200), machine.ui(1, 1, uiDocument({ title: 'Settings' })))
    h.feed(machine.ui(1, 2, { v: 1, base: 1, rev: 2, ops: [{ o: 'set', id: 'name', p: { value: 'ada' } }] }))
    await h.session.settled()
    expect(h.session.state.windows[1]).toMatchObject({ title: 'Settings', hasUi: true, uiRev: 2, uiProblem: null })
    expect(h.session.document(1)?.root.c[0].p.value).toBe('ada')
    h.feed('win;1;uiclose')
    await h.session.settled()
    expect(h.session.state.windows[1]).toMatchObject({ hasUi: false, uiRev: 3 })
  })

  it.each([
    ['a document that fails its rules', uiDocument({ root: { k: 'button', id: 'unnamed' } })],
    ['an envelope that is not JSON', 'not json'],
  ])('says it cannot show %s', async (_name, value) => {
    const h = deskOnHarness()
    h.feed(machine.open(1, 'ui', 300, 200), machine.ui(1, 1, value))
    await h.session.settled()
    expect(h.session.state.windows[1].uiProblem).toBe("This app sent something this screen can't show.")
  })

  it('asks for one sync when patches fail twice within a second, and again after it', async () => {
    const h = deskOnHarness()
    const bad = { v: 1, base: 7, rev: 8, ops: [] }
    h.feed(machine.open(1, 'ui', 300, 200), machine.ui(1, 1, uiDocument()))
    h.feed(machine.ui(1, 2, bad))
    await h.session.settled()
    vi.advanceTimersByTime(999)
    h.feed(machine.ui(1, 2, bad))
    await h.session.settled()
    expect(h.sent()).toEqual([{ win: 0, kind: 'sync', body: '{}' }])
    expect(h.session.document(1)?.rev).toBe(1)
    vi.advanceTimersByTime(1)
    h.feed(machine.ui(1, 2, bad))
    await h.session.settled()
    expect(h.kinds()).toEqual(['sync'])
  })
})

describe('opening the desktop', () => {
  it('asks at 0, 2, 6 and 14 s and gives up at 30 s with a notice', () => {
    const h = deskHarness()
    h.session.openDesktop()
    const asked: number[] = []
    for (let elapsed = 0; elapsed <= 30_000; elapsed += 1_000) {
      if (h.kinds().includes('desktop')) asked.push(elapsed)
      if (elapsed === 29_000) expect(h.session.state.toasts).toEqual([])
      vi.advanceTimersByTime(1_000)
    }
    expect(asked).toEqual([0, 2_000, 6_000, 14_000])
    expect(h.session.state.toasts.map((t) => [t.title, t.text])).toEqual([['', DIDNT_OPEN]])
  })

  it('stops asking when the desk comes on and sends the keys held meanwhile in one piece', () => {
    const h = deskHarness()
    h.feed(machine.capsQuestion, machine.on(2))
    h.sent()
    h.session.openDesktop()
    expect(h.session.key(0, Uint8Array.of(104))).toBe(true)
    h.session.key(0, Uint8Array.of(105))
    expect(h.kinds()).toEqual(['desktop'])
    h.feed(machine.on(2))
    expect(h.sent()).toEqual([{ win: 0, kind: 'key', body: 'hi' }])
    vi.advanceTimersByTime(60_000)
    expect(h.kinds()).toEqual([])
  })

  it('after giving up on a running desk, typing asks again', () => {
    const h = deskHarness()
    h.feed(machine.capsQuestion, machine.on(2))
    h.session.openDesktop()
    vi.advanceTimersByTime(30_000)
    expect(h.session.state.toasts.at(-1)?.text).toBe(NOT_BACK)
    h.sent()
    h.session.key(0, Uint8Array.of(97))
    expect(h.kinds()).toEqual(['desktop'])
  })

  it.each([
    ['no output', [], 1_000],
    ['output that stops', [0, 100], 250],
    ['steady output', [0, 100, 200, 300, 400, 500, 600, 700, 800, 900], 1_000],
  ])('on arrival, waits for the console to go quiet: %s', (_name, outputs, askedAt) => {
    const h = deskHarness({}, 'connecting')
    h.session.openDesktop({ arriving: true })
    h.transportState = 'open'
    h.session.resumed()
    const start = Date.now()
    let asked = -1
    for (let t = 0; t <= 1_200; t += 50) {
      if (outputs.includes(t)) h.feed({ text: 'boot…' })
      if (asked < 0 && h.kinds().includes('desktop')) asked = Date.now() - start
      vi.advanceTimersByTime(50)
    }
    expect(asked).toBe(askedAt)
  })

  it('a request made while the transport is down goes out when it resumes, with the caps again', () => {
    const h = deskOnHarness(3)
    h.transportState = 'connecting'
    h.session.openDesktop()
    expect(h.kinds()).toEqual([])
    h.transportState = 'open'
    h.session.resumed()
    expect(h.kinds()).toEqual(['caps', 'desktop'])
  })
})

describe('notices', () => {
  it('keeps the newest four, each for six seconds, and dismisses on request', () => {
    const h = deskOnHarness()
    for (const n of [1, 2, 3, 4, 5]) h.session.say(null, `n${n}`)
    expect(h.session.state.toasts.map((t) => t.text)).toEqual(['n2', 'n3', 'n4', 'n5'])
    h.session.dismissToast(h.session.state.toasts[0].key)
    expect(h.session.state.toasts).toHaveLength(3)
    vi.advanceTimersByTime(6_000)
    expect(h.session.state.toasts).toEqual([])
  })

  it.each([
    ['an app name that starts the text', 'notes', 'Notes saved the file', 'It saved the file'],
    ['a name with a colon', 'notes', 'Notes: done', 'Done'],
    ['a launcher name, the longest wins', 'x', 'Notes-pro: ready', 'Ready'],
    ['no name at the start', 'notes', 'Saved', 'Saved'],
    ['a name only inside a word', 'notes', 'Notesy thing', 'Notesy thing'],
  ])('rewrites %s under the window title', (_name, app, sent, shown) => {
    const h = deskOnHarness()
    h.feed(machine.apps({ schema: 1, groups: [{ name: 'g', items: [{ name: 'notes' }, { name: 'notes-pro' }] }] }))
    h.feed(machine.sync(tree({ id: 4, kind: 'ui', title: 'Notes', app })), machine.notify(4, sent))
    expect(h.session.state.toasts.map((t) => [t.win, t.title, t.text])).toEqual([[4, 'Notes', shown]])
  })

  it('titles a notice of the desk itself "This machine"', () => {
    const h = deskOnHarness()
    h.feed(machine.notify(0, 'Updates installed'))
    expect(h.session.state.toasts.map((t) => [t.title, t.text])).toEqual([['This machine', 'Updates installed']])
  })
})

describe('disposal', () => {
  it('sends the hidden caps, then nothing; timers and windows are gone', () => {
    const h = deskOnHarness(3)
    h.feed(machine.open(1, 'tty', 80, 24))
    h.session.openDesktop()
    h.sent()
    h.session.dispose()
    expect(h.sent().map((m) => m.caps?.vis)).toEqual(['0'])
    expect(h.unsubscribed).toBe(true)
    expect(h.session.state.windows).toEqual({})
    expect(vi.getTimerCount()).toBe(0)
    h.session.receive(new TextEncoder().encode('\x1b]7777;caps?;v=2\x07'))
    h.session.key(1, Uint8Array.of(1))
    vi.advanceTimersByTime(60_000)
    expect(h.sent()).toEqual([])
  })
})
