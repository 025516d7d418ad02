// The clipboard building blocks: the page clipboard, the copy and paste
// shortcuts, pastes cut into pieces for the wire, and a program's own
// clipboard writes (OSC 52).
import type { Terminal } from '@xterm/xterm'
import { utf8Length } from '@/lib/utf8'
import { decodeBase64Strict, decodeUtf8Strict } from '../bytes'
import { quoteDeskJson } from '../json'

export const PASTE_LIMIT = 1_048_576
export const PASTE_TOO_LARGE = "That's more than can be pasted at once (1 MiB)."
export const COPY_LIMIT = 262_144
export const COPY_BASE64_LIMIT = 349_532
export const COPY_TOO_LARGE = "That's too much to copy at once."
const PASTE_PIECE = 32_768
const PASTE_BODY_LIMIT = 40_960
/** A program may write the clipboard only this soon after the user typed into or clicked its window. */
export const COPY_INPUT_WINDOW = 2_000

export interface ClipboardAdapter {
  write(text: string | Promise<string>): Promise<void>
  read?: () => Promise<string>
}

type PageClipboard = Partial<Pick<Clipboard, 'writeText' | 'write' | 'readText'>>

/** The page clipboard, or null when the page cannot write to it. */
export function clipboardAdapter(
  page: { clipboard?: PageClipboard; Item?: typeof ClipboardItem } = {
    clipboard: globalThis.navigator?.clipboard,
    Item: globalThis.ClipboardItem,
  },
): ClipboardAdapter | null {
  const { clipboard, Item } = page
  if (!clipboard) return null
  const writeText = clipboard.writeText?.bind(clipboard)
  const writeItems = Item && clipboard.write ? clipboard.write.bind(clipboard) : undefined
  if (!writeText && !writeItems) return null

  const writeNow = async (text: string) => {
    if (writeText) return writeText(text)
    return writeItems!([new Item!({ 'text/plain': new Blob([text], { type: 'text/plain' }) })])
  }

  const adapter: ClipboardAdapter = {
    async write(text) {
      if (typeof text === 'string') return writeNow(text)
      // The item must be handed over during the user's gesture, before the text exists.
      if (writeItems) {
        const blob = text.then((value) => new Blob([value], { type: 'text/plain' }))
        return writeItems([new Item!({ 'text/plain': blob })])
      }
      return writeNow(await text)
    },
  }
  if (clipboard.readText) adapter.read = clipboard.readText.bind(clipboard)
  return adapter
}

export interface ShortcutEvent {
  key: string
  code?: string
  shiftKey: boolean
  altKey: boolean
  ctrlKey: boolean
  metaKey: boolean
}

export function isApplePlatform(platform = globalThis.navigator?.platform ?? '', userAgent = globalThis.navigator?.userAgent ?? ''): boolean {
  return /mac|iphone|ipad|ipod/i.test(platform) || /mac|iphone|ipad|ipod/i.test(userAgent)
}

const letter = (event: ShortcutEvent, name: string) =>
  event.key.toLowerCase() === name || event.code === `Key${name.toUpperCase()}`

export function isCopyShortcut(event: ShortcutEvent, apple = isApplePlatform()): boolean {
  if (event.altKey) return false
  if (apple) return event.metaKey && !event.ctrlKey && letter(event, 'c')
  return (event.ctrlKey && !event.metaKey && letter(event, 'c')) || (event.ctrlKey && !event.shiftKey && event.key === 'Insert')
}

export function isPasteShortcut(event: ShortcutEvent, apple = isApplePlatform()): boolean {
  if (event.altKey) return false
  if (apple) return event.metaKey && !event.ctrlKey && letter(event, 'v')
  return (
    (event.ctrlKey && !event.metaKey && letter(event, 'v')) ||
    (event.shiftKey && !event.ctrlKey && !event.metaKey && event.key === 'Insert')
  )
}

export type PreparedPaste = { kind: 'ok'; text: string } | { kind: 'empty' } | { kind: 'too-large' }

/** ESC and CSI are taken out, so pasted text can never end bracketed paste or start a sequence. */
export function preparePaste(text: string): PreparedPaste {
  const clean = text.replace(/[\x1b\x9b]/g, '')
  if (!clean) return { kind: 'empty' }
  if (utf8Length(clean) > PASTE_LIMIT) return { kind: 'too-large' }
  return { kind: 'ok', text: clean }
}

const pasteBodyLength = (piece: string) => utf8Length(`{"text":${quoteDeskJson(piece)},"more":true}`)

/** Cuts a paste into pieces that each fit one message, never inside a character. */
export function splitPaste(text: string): string[] {
  if (!text) return ['']
  const points = [...text]
  const pieces: string[] = []
  let at = 0
  while (at < points.length) {
    let limit = PASTE_PIECE
    let end = takeBytes(points, at, limit)
    while (end - at > 1 && pasteBodyLength(points.slice(at, end).join('')) > PASTE_BODY_LIMIT) {
      limit = Math.floor((limit * 3) / 4)
      end = takeBytes(points, at, limit)
    }
    pieces.push(points.slice(at, end).join(''))
    at = end
  }
  return pieces
}

/** The end of the longest run of characters from `start` within `limit` bytes; at least one character. */
function takeBytes(points: readonly string[], start: number, limit: number): number {
  let bytes = 0
  let end = start
  while (end < points.length) {
    const size = utf8Length(points[end])
    if (bytes + size > limit && end > start) break
    bytes += size
    end++
  }
  return end
}

export type CopyOutcome =
  | { kind: 'copied'; text: string }
  | { kind: 'too-large'; message: string }
  | { kind: 'refused'; error: unknown }
  | { kind: 'dropped' }

export interface CopyHandlerOptions {
  clipboard: () => ClipboardAdapter | null
  readOnly: () => boolean
  hasFocus: () => boolean
  /** When the user last typed into or clicked this window (the clock's time), or null. */
  lastInput: () => number | null
  now?: () => number
  report: (outcome: CopyOutcome) => void
}

/** Handles a program's OSC 52 data for one terminal window; it always consumes the sequence. */
export function terminalCopyHandler(options: CopyHandlerOptions): (data: string) => boolean {
  const now = options.now ?? (() => performance.now())
  return (data) => {
    const semicolon = data.indexOf(';')
    const encoded = (semicolon < 0 ? '' : data.slice(semicolon + 1)).replace(/\s+/g, '')
    // Reads would hand the user's clipboard to the program: never answered.
    if (encoded === '' || encoded === '?') return true
    if (encoded.length > COPY_BASE64_LIMIT) {
      options.report({ kind: 'too-large', message: COPY_TOO_LARGE })
      return true
    }
    const padded = encoded + '='.repeat((4 - (encoded.length % 4)) % 4)
    const bytes = decodeBase64Strict(padded)
    if (!bytes) return true
    if (bytes.length > COPY_LIMIT) {
      options.report({ kind: 'too-large', message: COPY_TOO_LARGE })
      return true
    }
    const text = decodeUtf8Strict(bytes)
    if (!text || options.readOnly()) return true
    const clipboard = options.clipboard()
    const last = options.lastInput()
    if (!clipboard || !options.hasFocus() || last === null || now() - last > COPY_INPUT_WINDOW) {
      options.report({ kind: 'dropped' })
      return true
    }
    clipboard.write(text).then(
      () => options.report({ kind: 'copied', text }),
      (error: unknown) => options.report({ kind: 'refused', error }),
    )
    return true
  }
}

export interface PasteOptions {
  enabled?: boolean | (() => boolean)
  onTooLarge?: (message: string) => void
}

/** Pastes through the emulator's own paste (so bracketed paste applies); false when nothing was pasted. */
export function pasteIntoTerminal(terminal: Pick<Terminal, 'paste'>, text: string, options: PasteOptions = {}): boolean {
  const prepared = preparePaste(text)
  if (prepared.kind === 'too-large') {
    options.onTooLarge?.(PASTE_TOO_LARGE)
    return false
  }
  if (prepared.kind === 'empty') return false
  terminal.paste(prepared.text)
  return true
}

/** Catches pastes on the terminal's element before the emulator sees them. */
export function attachPasteHandler(
  element: Pick<HTMLElement, 'addEventListener' | 'removeEventListener'>,
  terminal: Pick<Terminal, 'paste'>,
  options: PasteOptions = {},
): () => void {
  const enabled = () =>
    options.enabled === undefined ? true : typeof options.enabled === 'function' ? options.enabled() : options.enabled
  const onPaste = (event: ClipboardEvent) => {
    event.preventDefault()
    event.stopPropagation()
    if (!enabled()) return
    pasteIntoTerminal(terminal, event.clipboardData?.getData('text/plain') ?? '', options)
  }
  element.addEventListener('paste', onPaste as EventListener, true)
  return () => element.removeEventListener('paste', onPaste as EventListener, true)
}

