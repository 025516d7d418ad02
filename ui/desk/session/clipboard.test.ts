import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { encodeBase64, encodeUtf8 } from '../bytes'
import type { ClipboardAdapter } from '../input/clipboard'
import { deskOnHarness, machine } from './harness'

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 })
})
afterEach(() => {
  vi.useRealTimers()
})

/** A page clipboard that records what reached it, or refuses every write. */
function fakeClipboard(refuse = false) {
  const written: string[] = []
  const adapter: ClipboardAdapter = {
    async write(text) {
      const value = await text
      if (refuse) throw new DOMException('not allowed', 'NotAllowedError')
      written.push(value)
    },
  }
  return { adapter, written }
}

/** A desk at level 3 with an app window that copies and pastes. */
function withApp(options: { refuse?: boolean; focused?: () => boolean; app?: Record<string, unknown> } = {}) {
  const clipboard = fakeClipboard(options.refuse)
  const h = deskOnHarness(3, { clipboard: clipboard.adapter, focused: options.focused })
  h.feed(machine.open(1, 'fb', 320, 200, 'Sketch'), machine.app(1, { fit: 'exact', copy: true, paste: true, ...options.app }))
  h.sent()
  return { h, written: clipboard.written }
}

const toasts = (h: ReturnType<typeof deskOnHarness>) => h.session.state.toasts.map((t) => [t.title, t.text])
const settle = () => vi.advanceTimersByTimeAsync(0)

describe('what a window may do with the clipboard', () => {
  it.each([
    ['an app window that says so', {}, { copy: true, paste: true }],
    ['an app that only copies', { paste: false }, { copy: true, paste: false }],
  ])('%s', (_name, app, expected) => {
    const { h } = withApp({ app })
    expect(h.session.clipboardFor(1)).toEqual(expected)
  })

  it('nothing for terminals, missing windows, a page without clipboard or a level-1 desk', () => {
    const { h } = withApp()
    h.feed(machine.open(2, 'tty', 80, 24))
    expect([h.session.clipboardFor(2), h.session.clipboardFor(9)]).toEqual([
      { copy: false, paste: false },
      { copy: false, paste: false },
    ])
    const bare = deskOnHarness(3)
    bare.feed(machine.open(1, 'fb', 10, 10), machine.app(1, { fit: 'exact', copy: true }))
    expect(bare.session.clipboardFor(1).copy).toBe(false)
    const old = deskOnHarness(1, { clipboard: fakeClipboard().adapter })
    old.feed(machine.open(1, 'fb', 10, 10), machine.app(1, { fit: 'exact', copy: true }))
    expect(old.session.clipboardFor(1).copy).toBe(false)
  })
})

describe('copying', () => {
  it('writes the text the window answers with its nonce', async () => {
    const { h, written } = withApp()
    expect(h.session.requestCopy(1)).toBe(true)
    const [request] = h.sent()
    const { nonce } = JSON.parse(request.body!)
    expect(nonce).toMatch(/^[0-9a-f]{8}$/)
    h.feed(machine.copy(1, 'from the app', '00000000'))
    h.feed(machine.copy(1, 'hello', nonce))
    await settle()
    expect(written).toEqual(['hello'])
    expect(toasts(h)).toEqual([['', 'Copied from Sketch']])
  })

  it.each([
    ['no answer', (_h: ReturnType<typeof deskOnHarness>, _nonce: string) => vi.advanceTimersByTime(3_000), [['Sketch', 'Nothing was copied.']]],
    ['an empty answer', (h: ReturnType<typeof deskOnHarness>, nonce: string) => h.feed(machine.copy(1, '', nonce)), [['Sketch', 'Nothing was copied.']]],
    ['the window closing', (h: ReturnType<typeof deskOnHarness>) => h.feed(machine.close(1)), []],
  ])('writes nothing after %s', async (_name, act, notices) => {
    const { h, written } = withApp()
    h.session.requestCopy(1)
    const { nonce } = JSON.parse(h.sent()[0].body!)
    act(h, nonce)
    await settle()
    expect(written).toEqual([])
    expect(toasts(h)).toEqual(notices)
  })

  it('says so when the browser refuses the write', async () => {
    const { h } = withApp({ refuse: true })
    h.session.requestCopy(1)
    h.feed(machine.copy(1, 'hello', JSON.parse(h.sent()[0].body!).nonce))
    await settle()
    expect(toasts(h)).toEqual([['Sketch', "Copy didn't reach your clipboard. This browser didn't allow it."]])
    expect(h.session.stats()).toMatchObject({ copiesDropped: 1 })
  })

  it.each([
    ['right after the user worked in the window', 1_500, () => true, ['mine now']],
    ['5 s after the user last worked in it', 5_000, () => true, []],
    ['while the page does not have the focus', 100, () => false, []],
  ])("writes an app's own copy only %s", async (_name, wait, focused, expected) => {
    const { h, written } = withApp({ focused })
    h.session.key(1, Uint8Array.of(97))
    vi.advanceTimersByTime(wait)
    h.feed(machine.copy(1, 'mine now'))
    await settle()
    expect(written).toEqual(expected)
  })

  it("handles a terminal program's own copy and the user's selection", async () => {
    const clipboard = fakeClipboard()
    const h = deskOnHarness(3, { clipboard: clipboard.adapter })
    h.feed(machine.open(2, 'tty', 80, 24, 'shell'))
    const osc52 = h.session.terminalClipboard(2)
    osc52(`c;${encodeBase64(encodeUtf8('too soon'))}`)
    h.session.key(2, Uint8Array.of(13))
    osc52(`c;${encodeBase64(encodeUtf8('ls output'))}`)
    h.session.copySelection(2, 'picked')
    await settle()
    expect(clipboard.written).toEqual(['ls output', 'picked'])
    expect(toasts(h)).toEqual([['', 'Copied from shell']])
  })
})

describe('pasting', () => {
  it('sends a paste in pieces, the last without "more", with control sequences taken out', () => {
    const { h } = withApp()
    const text = 'x'.repeat(40_000) + '\x1b[201~end'
    expect(h.session.paste(1, text)).toBe('sent')
    const pieces = h.sent().map((m) => JSON.parse(m.body!))
    expect(pieces.map((p) => p.more ?? false)).toEqual([true, false])
    expect(pieces.map((p) => p.text).join('')).toBe('x'.repeat(40_000) + '[201~end')
  })

  it('refuses 2 MiB with the 1 MiB notice and sends nothing', () => {
    const { h } = withApp()
    expect(h.session.paste(1, 'y'.repeat(2 * 1_048_576))).toBe('too-large')
    expect(h.sent()).toEqual([])
    expect(toasts(h)).toEqual([['Sketch', "That's more than can be pasted at once (1 MiB)."]])
  })

  it.each([
    ['an empty paste', 1, '\x1b\x9b'],
    ['a window that takes no pastes', 2, 'text'],
  ])('refuses %s', (_name, id, text) => {
    const { h } = withApp()
    h.feed(machine.open(2, 'tty', 80, 24))
    expect(h.session.paste(id, text)).toBe('refused')
    expect(h.sent()).toEqual([])
  })
})
