// The session's shared insides: the reactive model, the private record of
// each window, the tracked timers, the one way out to the machine, notices,
// and the window bookkeeping every part of the session uses.
import { reactive, ref } from 'vue'
import type { Frame } from '../framebuffer'
import { createDeskFramer, type DeskFramer } from '../framer'
import { watchTerminalModes, type TerminalModes } from '../input/modes'
import { newScreenId, writeDeskMessage, type DeskOut } from '../outgoing'
import type { WindowKind } from '../messages'
import type { UiDocument, UiValue } from '../uidoc/types'
import type { DeskSessionOptions, DeskState, DeskToast, DeskTransport, DeskWindowRecord, Size } from './types'

export type Timer = ReturnType<typeof setTimeout>

export const MAX_WINDOWS = 16
export const TAIL_LIMIT = 65_536
export const NOTICE_MS = 6_000
export const MAX_NOTICES = 4
export const OWN_REQUEST_MS = 5_000
export const DIDNT_CLOSE = "It didn't close. Try again."
export const DEFAULT_CHROME: Size = { w: 2, h: 34 }

export interface PendingUiEvent {
  node: string
  event: string
  value: UiValue | undefined
  timer: Timer
}

export interface CloseAttempt {
  kind: 'close' | 'end'
  count: number
  timer: Timer | null
}

export interface CloseQuestion {
  /** "unsent" waits for the transport; "sent" waits for the app's answer; "answered" means the app asks its user. */
  phase: 'unsent' | 'sent' | 'answered'
  at: number
  timer: Timer | null
}

export interface CopyRequest {
  win: number
  resolve: (text: string) => void
  fail: (reason: CopyFailure) => void
  timer: Timer
}

export type CopyFailure = 'unanswered' | 'empty' | 'gone' | 'watcher'

/** What the session keeps of a window beyond its reactive record. */
export interface WindowPrivate {
  id: number
  dropped: boolean
  chain: Promise<void>
  work: number
  tail: Uint8Array[]
  tailBytes: number
  skip: number
  frame: Frame | null
  doc: UiDocument | null
  seq: number
  lastSeq: Map<string, number>
  local: Map<string, UiValue | undefined>
  pending: Map<string, PendingUiEvent>
  lastEventAt: Map<string, number>
  modes: TerminalModes
  confirmed: { x: number; y: number; w: number; h: number } | null
  moveTimer: Timer | null
  sentSize: string | null
  everSent: boolean
  measured: Size | null
  lastInput: number | null
  held: boolean
  pendingSize: Size | null
  resizeTimer: Timer | null
  close: CloseAttempt | null
  question: CloseQuestion | null
  stayedTimer: Timer | null
  /** The key of this window's "didn't close" notice. */
  closeNotice: number | null
  timers: Set<Timer>
}

export interface LaunchEntry {
  name: string
  title: string
  since: number
  sent: boolean
  timer: Timer | null
}

export interface Counters {
  deliveries: number
  bytes: number
  picturesQueued: number
  picturesQueuedMost: number
  picturesDecoded: number
  syncs: number
  replaysKept: number
  replaysDrawn: number
  sent: Record<string, number>
  copies: number
  copiesDropped: number
  pastes: number
  reassertions: number
  keysHeld: number
  keysDropped: number
}

export interface Core {
  transport: DeskTransport
  options: DeskSessionOptions
  now: () => number
  screenId: string
  state: DeskState
  /** Window 0's revision while it has no record. */
  desktopRev: { value: number }
  framer: DeskFramer
  windows: Map<number, WindowPrivate>
  subscribers: Map<number, Set<(bytes: Uint8Array) => void>>
  launches: LaunchEntry[]
  copies: Map<string, CopyRequest>
  counters: Counters
  keyTimes: number[]
  lastKeyAt: number | null
  disposed: boolean
  takingPart: boolean
  justSynced: boolean
  ownRequestUntil: number
  sharedAt: number | null
  lastSyncAsk: number | null
  opened: number
  noticeKey: number
  live: Set<Timer>
  after(ms: number, run: () => void, owner?: WindowPrivate): Timer
  cancel(timer: Timer | null, owner?: WindowPrivate): null
  send(message: DeskOut): boolean
  sendBytes(bytes: Uint8Array, kind: string): boolean
  transportOpen(): boolean
  readOnly(): boolean
  notice(win: number | null, title: string, text: string): number
  dismiss(key: number): void
  /** In debug mode, a performance mark for timing the desk's path from output to paint. */
  mark(name: string): void
}

export function createCore(transport: DeskTransport, options: DeskSessionOptions): Core {
  const live = new Set<Timer>()
  const core: Core = {
    transport,
    options,
    now: options.now ?? (() => Date.now()),
    screenId: options.screenId ?? newScreenId(),
    state: reactive<DeskState>({
      on: false,
      level: 0,
      r2: false,
      answered: false,
      refused: null,
      focus: null,
      windows: {},
      launcher: null,
      toasts: [],
      opening: [],
      settings: null,
    }),
    desktopRev: ref(0),
    framer: createDeskFramer(),
    windows: new Map(),
    subscribers: new Map(),
    launches: [],
    copies: new Map(),
    counters: {
      deliveries: 0,
      bytes: 0,
      picturesQueued: 0,
      picturesQueuedMost: 0,
      picturesDecoded: 0,
      syncs: 0,
      replaysKept: 0,
      replaysDrawn: 0,
      sent: {},
      copies: 0,
      copiesDropped: 0,
      pastes: 0,
      reassertions: 0,
      keysHeld: 0,
      keysDropped: 0,
    },
    keyTimes: [],
    lastKeyAt: null,
    disposed: false,
    takingPart: false,
    justSynced: false,
    ownRequestUntil: 0,
    sharedAt: null,
    lastSyncAsk: null,
    opened: 0,
    noticeKey: 0,
    live,

    after(ms, run, owner) {
      if (core.disposed) {
        // Nothing runs after disposal; the handle is only there to be cancelled.
        const idle = setTimeout(() => {}, 0)
        clearTimeout(idle)
        return idle
      }
      const timer = setTimeout(() => {
        live.delete(timer)
        owner?.timers.delete(timer)
        if (!core.disposed) run()
      }, ms)
      live.add(timer)
      owner?.timers.add(timer)
      return timer
    },

    cancel(timer, owner) {
      if (timer !== null) {
        clearTimeout(timer)
        live.delete(timer)
        owner?.timers.delete(timer)
      }
      return null
    },

    transportOpen: () => transport.state === undefined || transport.state === 'open',
    readOnly: () => options.readonly?.() ?? false,

    send(message) {
      return core.sendBytes(writeDeskMessage(message), message.kind)
    },

    sendBytes(bytes, kind) {
      if (core.disposed || core.readOnly() || !core.transportOpen()) return false
      transport.send(bytes)
      core.counters.sent[kind] = (core.counters.sent[kind] ?? 0) + 1
      return true
    },

    notice(win, title, text) {
      if (core.disposed) return 0
      const key = ++core.noticeKey
      const toast: DeskToast = { key, win, title, text, at: core.now() }
      core.state.toasts.push(toast)
      while (core.state.toasts.length > MAX_NOTICES) core.state.toasts.shift()
      core.after(NOTICE_MS, () => core.dismiss(key))
      return key
    },

    mark(name) {
      if (options.debug) globalThis.performance?.mark?.(`vrenk-desk:${name}`)
    },

    dismiss(key) {
      const at = core.state.toasts.findIndex((toast) => toast.key === key)
      if (at >= 0) core.state.toasts.splice(at, 1)
    },
  }
  return core
}

export function newWindowPrivate(id: number): WindowPrivate {
  return {
    id,
    dropped: false,
    chain: Promise.resolve(),
    work: 0,
    tail: [],
    tailBytes: 0,
    skip: 0,
    frame: null,
    doc: null,
    seq: 0,
    lastSeq: new Map(),
    local: new Map(),
    pending: new Map(),
    lastEventAt: new Map(),
    modes: watchTerminalModes(),
    confirmed: null,
    moveTimer: null,
    sentSize: null,
    everSent: false,
    measured: null,
    lastInput: null,
    held: false,
    pendingSize: null,
    resizeTimer: null,
    close: null,
    question: null,
    stayedTimer: null,
    closeNotice: null,
    timers: new Set(),
  }
}

/** The window's private record, made for a window that has a record (or the desk's window 0). */
export function privateOf(core: Core, id: number): WindowPrivate | null {
  const existing = core.windows.get(id)
  if (existing) return existing
  // Private records only for windows the desk knows, so a machine cannot make the page keep tails for any id.
  if (id !== 0 && !core.state.windows[id]) return null
  const fresh = newWindowPrivate(id)
  core.windows.set(id, fresh)
  return fresh
}

/** Whether work queued for this private record still belongs to the window. */
export const isCurrent = (core: Core, p: WindowPrivate) => !core.disposed && !p.dropped && core.windows.get(p.id) === p

/** Cancels the window's timers, fails its copy requests and removes its "didn't close" notice. */
export function dropPrivate(core: Core, id: number): void {
  const p = core.windows.get(id)
  if (!p) return
  core.windows.delete(id)
  p.dropped = true
  for (const timer of p.timers) core.cancel(timer)
  p.timers.clear()
  for (const [nonce, request] of core.copies) {
    if (request.win === id) {
      core.copies.delete(nonce)
      core.cancel(request.timer)
      request.fail('gone')
    }
  }
  if (p.closeNotice !== null) core.dismiss(p.closeNotice)
}

export function dropWindow(core: Core, id: number): void {
  dropPrivate(core, id)
  delete core.state.windows[id]
}

/** Queues work on the window's chain, so its decoding happens in order. */
export function enqueue(p: WindowPrivate, work: () => void | Promise<void>): void {
  p.work++
  p.chain = p.chain
    .then(work)
    .catch(() => undefined)
    .finally(() => {
      p.work--
    })
}

/** The top-most window other than `except` that passes `fits`, or null. */
export function topmost(core: Core, except: number | null, fits: (w: DeskWindowRecord) => boolean = (w) => !w.closing): number | null {
  let best: DeskWindowRecord | null = null
  for (const record of Object.values(core.state.windows)) {
    if (record.id === except || !fits(record)) continue
    if (!best || record.z > best.z) best = record
  }
  return best ? best.id : null
}

export function highestZ(core: Core): number {
  let z = 0
  for (const record of Object.values(core.state.windows)) z = Math.max(z, record.z)
  return z
}

export const clamp = (n: number, low: number, high: number) => Math.min(high, Math.max(low, n))

export function newWindowRecord(core: Core, id: number, kind: WindowKind): DeskWindowRecord {
  return blankWindowRecord(id, kind, highestZ(core) + 1, ++core.opened)
}

/** A window record with nothing known yet but its id, kind, stacking and creation order. */
export function blankWindowRecord(id: number, kind: WindowKind, z: number, opened: number): DeskWindowRecord {
  return {
    id,
    kind,
    title: '',
    app: '',
    x: 32,
    y: 32,
    w: 640,
    h: 400,
    z,
    state: 'normal',
    cols: 0,
    rows: 0,
    pictureRev: 0,
    hasPicture: false,
    uiRev: 0,
    hasUi: false,
    uiProblem: null,
    opened,
    moving: false,
    closing: false,
    appWindow: null,
    closeAsk: null,
  }
}

/** Sends the window's pending size unless it equals the last one sent. */
export function sendSize(core: Core, p: WindowPrivate): void {
  const size = p.pendingSize ?? p.measured
  const record = core.state.windows[p.id]
  if (!size || !record) return
  p.everSent = true
  const key = `${size.w}x${size.h}`
  if (key === p.sentSize) return
  if (!core.send({ kind: 'resize', win: p.id, w: size.w, h: size.h })) return
  p.sentSize = key
  p.pendingSize = null
  if (record.kind === 'tty') {
    record.cols = size.w
    record.rows = size.h
  }
}

/** The window's short title for notices. */
export function shortTitle(record: DeskWindowRecord | undefined): string {
  if (!record) return 'This window'
  return record.title || (record.kind === 'tty' ? 'Terminal' : 'This window')
}

/** Settles a launch entry: it leaves the queue and the opening list. */
export function settleLaunch(core: Core, entry: LaunchEntry): void {
  core.cancel(entry.timer)
  const at = core.launches.indexOf(entry)
  if (at >= 0) core.launches.splice(at, 1)
  const shown = core.state.opening.findIndex((o) => o.name === entry.name && o.since === entry.since && o.title === entry.title)
  if (shown >= 0) core.state.opening.splice(shown, 1)
}
