// The desk session's shapes: what the screen gives it, the reactive model of the
// machine's desktop it keeps, and the calls the desk's components make on it.
import type { Frame } from '../framebuffer'
import type { AppWindowRecord, WindowState } from '../messages'
import type { DeskSettings, Launcher, TreeWindow } from '../documents'
import type { ClipboardAdapter } from '../input/clipboard'
import type { TerminalModes } from '../input/modes'
import type { UiDocument, UiValue } from '../uidoc/types'

export type TransportState = 'connecting' | 'open' | 'closed'

/** The console as the session sees it. */
export interface DeskTransport {
  send(bytes: Uint8Array): void
  onOutput(listener: (bytes: Uint8Array) => void): () => void
  readonly state?: TransportState
  stats?: () => Record<string, number>
}

export interface Size {
  w: number
  h: number
}

/** The facts of this screen that the capabilities answer carries. */
export interface ScreenInfo {
  /** The desk area's client size in CSS pixels. */
  w: number
  h: number
  dpr: number
  /** The terminal character cell, or null before it was measured. */
  cell: Size | null
  /** What a window frame adds around its content, or null when not measured. */
  chrome: Size | null
}

export interface DeskSessionOptions {
  now?: () => number
  screenId?: string
  clipboard?: ClipboardAdapter | null
  debug?: boolean
  visible?: () => boolean
  focused?: () => boolean
  readonly?: () => boolean
  /** Runs the callback once the desk area has been laid out with a size. */
  laidOut?: (done: () => void) => void
  answerCaps?: () => boolean
  screen?: () => ScreenInfo
  onText?: (bytes: Uint8Array) => void
  onDesk?: (on: boolean) => void
  onRefused?: (text: string) => void
}

export type CloseAsk = null | 'asking' | 'stayed'

/** One window of the machine's desktop (reactive): the window tree's facts and what the page keeps of it. */
export interface DeskWindowRecord extends TreeWindow {
  pictureRev: number
  hasPicture: boolean
  uiRev: number
  hasUi: boolean
  uiProblem: string | null
  /** Creation order. */
  opened: number
  moving: boolean
  closing: boolean
  appWindow: AppWindowRecord | null
  closeAsk: CloseAsk
}

export interface DeskToast {
  key: number
  win: number | null
  title: string
  text: string
  at: number
}

export interface OpeningApp {
  name: string
  title: string
  since: number
}

export interface DeskState {
  on: boolean
  level: number
  r2: boolean
  answered: boolean
  refused: string | null
  focus: number | null
  windows: Record<number, DeskWindowRecord>
  launcher: Launcher | null
  toasts: DeskToast[]
  opening: OpeningApp[]
  settings: DeskSettings | null
}

/** Keys of the window menu's "Send keys" submenu. */
export type MenuKey = 'ctrl+w' | 'ctrl+t' | 'ctrl+n' | 'ctrl+tab' | 'escape'

export type PasteResult = 'sent' | 'refused' | 'too-large'

export interface DeskSession {
  readonly state: DeskState
  receive(bytes: Uint8Array): void
  /** Resolves once every window's decoding work is done. */
  settled(): Promise<void>
  picture(id: number): Frame | null
  document(id: number): UiDocument | null
  /** Revision of window 0's pictures and UI while it has no window record. */
  readonly desktopRev: number
  displayValue(id: number, node: string, value: UiValue | undefined): UiValue | undefined
  subscribeTty(id: number, listener: (bytes: Uint8Array) => void): () => void
  modes(id: number): TerminalModes | null
  readonly(): boolean
  /** The frame size windows add around their content. */
  chrome(): Size
  visibilityChanged(): void
  attention(reason: 'focus' | 'input'): void
  sharedSeen(): boolean
  openDesktop(options?: { arriving?: boolean }): void
  resumed(): void
  answerCaps(): void
  screenChanged(): void
  dismissToast(key: number): void
  say(id: number | null, text: string): void
  stats(): Record<string, unknown>
  mark(name: string): void
  leaving(): void
  dispose(): void

  // What the user does on the desktop.
  key(id: number, bytes: Uint8Array): boolean
  pointer(id: number, bytes: Uint8Array): boolean
  uiEvent(id: number, node: string, event: string, value: UiValue | undefined): void
  focus(id: number): void
  move(id: number, rect: { x: number; y: number; w: number; h: number }): void
  setState(id: number, state: WindowState): void
  close(id: number): void
  closeAnyway(id: number): void
  uiLevel(): 1 | 2
  resize(id: number, w: number, h: number): void
  holdResize(id: number, held: boolean): void
  launch(name: string, title?: string): void
  shell(directory?: string): void
  sync(): void
  clipboardFor(id: number): { copy: boolean; paste: boolean }
  canWriteClipboard(): boolean
  requestCopy(id: number): boolean
  paste(id: number, text: string): PasteResult
  copyText(id: number, text: string): void
  copySelection(id: number, text: string): void
  /** The OSC 52 handler of a terminal window. */
  terminalClipboard(id: number): (data: string) => boolean
  sendKey(id: number, key: MenuKey): void
}

/** The send-keys entries, in menu order. */
export const MENU_KEYS: ReadonlyArray<{ key: MenuKey; label: string }> = [
  { key: 'ctrl+w', label: 'Ctrl-W' },
  { key: 'ctrl+t', label: 'Ctrl-T' },
  { key: 'ctrl+n', label: 'Ctrl-N' },
  { key: 'ctrl+tab', label: 'Ctrl-Tab' },
  { key: 'escape', label: 'Escape' },
]
