// The desk screen's small rules, kept apart from the components so they read
// (and are tested) on their own: monograms, window order, the window menu, the
// measured cell and frame, and the page's stored settings.
import type { LauncherItem } from '../documents'
import type { DeskWindowRecord, Size } from '../session/types'

export const DEBUG_KEY = 'vrenk-desk-debug'
export const SCREEN_READER_KEY = 'vrenk-desk-screen-reader'

export const ATTENTION_EVERY_MS = 2_000
export const FOCUS_AFTER_INPUT_MS = 1_000
export const OFF_NOTICE_AFTER_MS = 2_000
export const CLOCK_EVERY_MS = 15_000
/** The session gives up asking for the desktop after 2 + 4 + 8 + 16 s. */
export const OPENING_GIVES_UP_MS = 30_000

export const DESK_OFF = 'The desktop is off.'
export const DESK_OPENING = 'Opening the desktop…'
export const DESK_NOT_SHOWING = "The desktop isn't showing."
export const FULLSCREEN_UNAVAILABLE = "Full screen isn't available here. You can maximize a window instead."
export const CLIPBOARD_UNREADABLE = "This browser didn't let the page read your clipboard. Paste with the keyboard instead."

/** Windows in the order they were opened. */
export function inOpeningOrder(windows: Iterable<DeskWindowRecord>): DeskWindowRecord[] {
  return [...windows].sort((a, b) => a.opened - b.opened)
}

/**
 * The window Control-Alt-arrow moves to: the next or previous one that is
 * shown, in opening order, wrapping around; null when none is shown.
 */
export function neighbourWindow(windows: Iterable<DeskWindowRecord>, current: number | null, step: 1 | -1): number | null {
  const shown = inOpeningOrder(windows).filter((win) => win.state !== 'min' && !win.closing)
  if (shown.length === 0) return null
  const at = shown.findIndex((win) => win.id === current)
  if (at < 0) return shown[step === 1 ? 0 : shown.length - 1].id
  return shown[(at + step + shown.length) % shown.length].id
}

const firstLetter = (text: string) => Array.from(text.trim())[0] ?? ''

/** Tile letters: the first letters of the title's first two words, else the name's first letter, else "?". */
export function monogram(item: Pick<LauncherItem, 'name' | 'title'>): string {
  const words = item.title.trim().split(/\s+/u).filter(Boolean).slice(0, 2)
  const letters = words.map(firstLetter).join('') || firstLetter(item.name) || '?'
  return letters.toUpperCase()
}

export interface MenuFacts {
  readonly: boolean
  /** The page has a clipboard it can write. */
  clipboard: boolean
  /** The page's clipboard can be read. */
  canRead: boolean
  /** What the app allows, for windows other than terminals. */
  app: { copy: boolean; paste: boolean }
}

/** The window menu's entries, or null when the window gets no menu. */
export function windowMenu(win: Pick<DeskWindowRecord, 'kind'>, facts: MenuFacts): { copy: boolean; paste: boolean; keys: boolean } | null {
  if (facts.readonly) return null
  const menu =
    win.kind === 'tty'
      ? { copy: facts.clipboard, paste: facts.canRead, keys: true }
      : { copy: facts.app.copy, paste: facts.app.paste && facts.canRead, keys: win.kind === 'fb' }
  return menu.copy || menu.paste || menu.keys ? menu : null
}

/** The character cell from a probe of 32 characters, snapped to device pixels. */
export function cellFromProbe(width: number, height: number, dpr: number): Size | null {
  if (!(width > 0) || !(height > 0)) return null
  const ratio = dpr > 0 ? dpr : 1
  return { w: Math.floor((width / 32) * ratio) / ratio, h: Math.ceil(height) }
}

/** What a frame adds around its content, when the difference is plausible. */
export function frameFrom(outer: Size, content: Size): Size | null {
  if (!(outer.w > 0) || !(outer.h > 0)) return null
  const w = outer.w - content.w
  const h = outer.h - content.h
  return w >= 0 && w <= 64 && h >= 0 && h <= 256 ? { w, h } : null
}

/** A stored "1" means on; storage may be missing or refuse. */
export function readStoredFlag(key: string): boolean {
  try {
    return globalThis.localStorage?.getItem(key) === '1'
  } catch {
    return false
  }
}

export function writeStoredFlag(key: string, on: boolean): void {
  try {
    globalThis.localStorage?.setItem(key, on ? '1' : '0')
  } catch {
    // A page without storage keeps the setting for this visit only.
  }
}
