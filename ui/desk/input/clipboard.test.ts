import { describe, expect, it, vi } from 'vitest'
import fc from 'fast-check'
import { utf8Length } from '@/lib/utf8'
import { encodeBase64, encodeUtf8 } from '../bytes'
import { quoteDeskJson } from '../json'
import {
  attachPasteHandler, clipboardAdapter, COPY_TOO_LARGE, isCopyShortcut, isPasteShortcut, PASTE_TOO_LARGE,
  pasteIntoTerminal, preparePaste, splitPaste, terminalCopyHandler, type ClipboardAdapter, type CopyOutcome,
} from './clipboard'

const shortcut = (key: string, mods: string, code = '') => ({
  key, code, shiftKey: mods.includes('s'), altKey: mods.includes('a'), ctrlKey: mods.includes('c'), metaKey: mods.includes('m'),
})

describe('copy and paste shortcuts', () => {
  it.each([
    ['Control-C', shortcut('c', 'c'), false, true, false],
    ['Control-Shift-C', shortcut('C', 'cs'), false, true, false],
    ['Control-Insert', shortcut('Insert', 'c'), false, true, false],
    ['Control-Shift-Insert', shortcut('Insert', 'cs'), false, false, false],
    ['Control-V', shortcut('v', 'c'), false, false, true],
    ['Shift-Insert', shortcut('Insert', 's'), false, false, true],
    ['Control-Alt-V', shortcut('v', 'ca'), false, false, false],
    ['Meta-C elsewhere', shortcut('c', 'm'), false, false, false],
    ['Meta-C on Apple', shortcut('c', 'm'), true, true, false],
    ['Meta-V on Apple', shortcut('v', 'm'), true, false, true],
    ['Control-C on Apple', shortcut('c', 'c'), true, false, false],
    ['Control-Meta-V on Apple', shortcut('v', 'cm'), true, false, false],
    ['Control-C on another layout', shortcut('с', 'c', 'KeyC'), false, true, false],
  ])('%s', (_name, event, apple, copy, paste) => {
    expect([isCopyShortcut(event, apple), isPasteShortcut(event, apple)]).toEqual([copy, paste])
  })
})

describe('paste preparation and splitting', () => {
  it('removes ESC and CSI so a paste cannot end bracketed paste', () => {
    expect(preparePaste('a\x1b[201~rm -rf ~\x9b0m')).toEqual({ kind: 'ok', text: 'a[201~rm -rf ~0m' })
    expect(preparePaste('\x1b\x9b')).toEqual({ kind: 'empty' })
    expect(preparePaste('é'.repeat(524_289))).toEqual({ kind: 'too-large' })
  })

  it('sends 100,000 ASCII characters in four pieces', () => {
    const pieces = splitPaste('x'.repeat(100_000))
    expect(pieces.map((p) => p.length)).toEqual([32_768, 32_768, 32_768, 1_696])
  })

  it('gives one empty piece for an empty text', () => {
    expect(splitPaste('')).toEqual([''])
  })

  it('shrinks pieces whose message body would be too large', () => {
    // Each control character is six bytes once quoted.
    const pieces = splitPaste('\x01'.repeat(20_000))
    expect(pieces.length).toBeGreaterThan(2)
    for (const piece of pieces) expect(utf8Length(`{"text":${quoteDeskJson(piece)},"more":true}`)).toBeLessThanOrEqual(40_960)
  })

  const text = fc.array(
    fc.oneof(fc.constantFrom('a', 'é', '€', '😀', '\x01', '"', '\n'), fc.string({ unit: 'binary', maxLength: 3 })),
    { maxLength: 200 },
  )
  it('pieces join to the input, stay within their limits and never cut a character', () => {
    fc.assert(
      fc.property(text, fc.integer({ min: 1, max: 400 }), (parts, times) => {
        const input = parts.join('').repeat(times)
        const pieces = splitPaste(input)
        expect(pieces.join('')).toBe(input)
        for (const piece of pieces) {
          expect(new TextDecoder('utf-8', { fatal: true }).decode(encodeUtf8(piece))).toBe(piece)
          if ([...piece].length > 1) {
            expect(utf8Length(piece)).toBeLessThanOrEqual(32_768)
            expect(utf8Length(`{"text":${quoteDeskJson(piece)},"more":true}`)).toBeLessThanOrEqual(40_960)
          }
        }
      }),
      { numRuns: 40 },
    )
  })
})

describe('clipboardAdapter', () => {
  it('is absent without a way to write, and has read only when the page may read', () => {
    expect(clipboardAdapter({})).toBeNull()
    expect(clipboardAdapter({ clipboard: {} })).toBeNull()
    const writeOnly = clipboardAdapter({ clipboard: { writeText: async () => {} } })
    expect(writeOnly?.read).toBeUndefined()
    expect(clipboardAdapter({ clipboard: { writeText: async () => {}, readText: async () => 'x' } })?.read).toBeTypeOf('function')
  })

  it('writes a later text through a clipboard item started at once', async () => {
    const items: ClipboardItem[] = []
    class Item {
      constructor(readonly data: Record<string, Promise<Blob> | Blob>) {}
    }
    const adapter = clipboardAdapter({
      clipboard: { write: async (list) => void items.push(...list) },
      Item: Item as unknown as typeof ClipboardItem,
    })!
    let resolve!: (text: string) => void
    const writing = adapter.write(new Promise<string>((r) => (resolve = r)))
    expect(items).toHaveLength(1)
    resolve('later')
    await writing
    const blob = await (items[0] as unknown as Item).data['text/plain']
    expect(await blob.text()).toBe('later')
  })

  it('waits for a later text when items are not supported', async () => {
    const written: string[] = []
    const adapter = clipboardAdapter({ clipboard: { writeText: async (t) => void written.push(t) } })!
    await adapter.write(Promise.resolve('later'))
    expect(written).toEqual(['later'])
  })
})

describe('terminalCopyHandler', () => {
  function setup(over: { lastInput?: number | null; focus?: boolean; readOnly?: boolean; fail?: boolean } = {}) {
    const written: string[] = []
    const outcomes: CopyOutcome[] = []
    const clipboard: ClipboardAdapter = {
      write: async (text) => {
        if (over.fail) throw new Error('denied')
        written.push(await text)
      },
    }
    const handle = terminalCopyHandler({
      clipboard: () => clipboard,
      readOnly: () => over.readOnly ?? false,
      hasFocus: () => over.focus ?? true,
      lastInput: () => (over.lastInput === undefined ? 9_000 : over.lastInput),
      now: () => 10_000,
      report: (outcome) => outcomes.push(outcome),
    })
    return { handle, written, outcomes }
  }
  const b64 = (text: string) => encodeBase64(encodeUtf8(text))

  it('copies valid data shortly after the user typed, without padding and across line breaks', async () => {
    const { handle, written, outcomes } = setup()
    expect(handle(`c;${b64('héllo').replace(/=+$/, '').replace(/(.{4})/, '$1\n')}`)).toBe(true)
    await vi.waitFor(() => expect(outcomes).toEqual([{ kind: 'copied', text: 'héllo' }]), { timeout: 30_000 })
    expect(written).toEqual(['héllo'])
  })

  it.each([
    ['a read request', 'c;?', {}, []],
    ['no data', 'c;', {}, []],
    ['no input for 3 seconds', `c;${b64('x')}`, { lastInput: 7_000 }, [{ kind: 'dropped' }]],
    ['no input at all', `c;${b64('x')}`, { lastInput: null }, [{ kind: 'dropped' }]],
    ['no focus', `c;${b64('x')}`, { focus: false }, [{ kind: 'dropped' }]],
    ['a read-only page', `c;${b64('x')}`, { readOnly: true }, []],
    ['broken base64', 'c;QR==', {}, []],
    ['invalid UTF-8', `c;${encodeBase64(new Uint8Array([0xff, 0xfe]))}`, {}, []],
    ['too much base64', `c;${'A'.repeat(349_533)}`, {}, [{ kind: 'too-large', message: COPY_TOO_LARGE }]],
    ['too many bytes', `c;${encodeBase64(new Uint8Array(262_145).fill(65))}`, {}, [{ kind: 'too-large', message: COPY_TOO_LARGE }]],
  ])('ignores or refuses %s', (_name, data, over, expected) => {
    const { handle, written, outcomes } = setup(over)
    expect(handle(data)).toBe(true)
    expect(outcomes).toEqual(expected)
    expect(written).toEqual([])
  })

  it('consumes any data and never writes without recent input from the user', () => {
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.base64String().map((b) => `c;${b}`)), (data) => {
        const { handle, written, outcomes } = setup({ lastInput: 7_999 })
        expect(handle(data)).toBe(true)
        expect(written).toEqual([])
        expect(outcomes.every((o) => o.kind === 'dropped' || o.kind === 'too-large')).toBe(true)
      }),
      { numRuns: 300 },
    )
  })

  it('reports a write the browser refused', async () => {
    const { handle, outcomes } = setup({ fail: true })
    handle(`c;${b64('x')}`)
    await vi.waitFor(() => expect(outcomes.map((o) => o.kind)).toEqual(['refused']), { timeout: 30_000 })
  })
})

describe('pasting into a terminal', () => {
  it('pastes cleaned text through the emulator and refuses what is too large', () => {
    const pasted: string[] = []
    const tooLarge = vi.fn()
    const terminal = { paste: (text: string) => void pasted.push(text) }
    expect(pasteIntoTerminal(terminal, 'ls\x1b[201~', { onTooLarge: tooLarge })).toBe(true)
    expect(pasteIntoTerminal(terminal, 'x'.repeat(1_048_577), { onTooLarge: tooLarge })).toBe(false)
    expect(pasteIntoTerminal(terminal, '\x1b', { onTooLarge: tooLarge })).toBe(false)
    expect(pasted).toEqual(['ls[201~'])
    expect(tooLarge).toHaveBeenCalledWith(PASTE_TOO_LARGE)
  })

  it('catches paste events before the emulator and pastes only while enabled', () => {
    const element = document.createElement('div')
    const inner = document.createElement('textarea')
    element.append(inner)
    const reached = vi.fn()
    inner.addEventListener('paste', reached)
    const pasted: string[] = []
    let enabled = true
    const detach = attachPasteHandler(element, { paste: (t) => void pasted.push(t) }, { enabled: () => enabled })
    const paste = (text: string) => {
      const event = new Event('paste', { bubbles: true, cancelable: true }) as ClipboardEvent
      Object.defineProperty(event, 'clipboardData', { value: { getData: () => text } })
      inner.dispatchEvent(event)
      return event
    }
    expect(paste('one').defaultPrevented).toBe(true)
    enabled = false
    paste('two')
    detach()
    paste('three')
    expect(pasted).toEqual(['one'])
    expect(reached).toHaveBeenCalledTimes(1)
  })
})
