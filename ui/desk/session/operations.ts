// What the user does on the machine's desktop: input, app interface events,
// focusing, moving, resizing and closing windows (with the app's chance to
// ask first), and launching apps and terminals.
import { encodeUtf8 } from '../bytes'
import { terminalKeyBytes, REPORT_ALL_KEYS, type KeyInput } from '../input/keys'
import type { WindowState } from '../messages'
import { writeUiEvent } from '../uidoc/events'
import type { UiValue } from '../uidoc/types'
import {
  DIDNT_CLOSE,
  OWN_REQUEST_MS,
  clamp,
  highestZ,
  isCurrent,
  privateOf,
  sendSize,
  settleLaunch,
  topmost,
  type Core,
  type LaunchEntry,
  type WindowPrivate,
} from './core'
import { holdKey, type Desktop } from './desktop'
import { mayMoveClose, moveClose } from './closing'
import { fitAppSize } from './fit'
import type { DeskWindowRecord, MenuKey } from './types'

const DEBOUNCE_MS: Record<string, number> = { input: 150, change: 100 }
const LEVEL_3_EVENTS = new Set(['key', 'blur', 'scroll'])
const KEPT_VALUE_EVENTS = new Set(['input', 'change', 'select'])
const SEQ_MAX = 4_294_967_295
const MOVE_REVERT_MS = 3_000
const CLOSE_WAIT_MS = 3_000
const CLOSE_ATTEMPTS = 3
const SECOND_CLICK_MS = 600
const STAYED_MS = 10_000
const RESIZE_DEBOUNCE_MS = 100
const LAUNCH_WAIT_MS = 15_000
export const DIDNT_OPEN_APP = "It didn't open. Try again."

/** Terminal bytes the page answers on a window's behalf (mode queries): not the user's input. */
export function sendKeyBytes(core: Core, id: number, bytes: Uint8Array): boolean {
  return core.send({ kind: 'key', win: id, bytes })
}

function input(core: Core, desk: Desktop, kind: 'key' | 'ptr', id: number, bytes: Uint8Array): boolean {
  if (core.readOnly()) return false
  if (kind === 'key' && id === 0 && holdKey(core, desk, bytes)) return true
  if (!core.send({ kind, win: id, bytes })) return false
  const now = core.now()
  const p = core.windows.get(id)
  if (p) p.lastInput = now
  if (kind === 'key' && core.options.debug) core.lastKeyAt = now
  return true
}

export const key = (core: Core, desk: Desktop, id: number, bytes: Uint8Array) => input(core, desk, 'key', id, bytes)
export const pointer = (core: Core, desk: Desktop, id: number, bytes: Uint8Array) => input(core, desk, 'ptr', id, bytes)

// App interface events.

const eventKey = (node: string, event: string) => `${node}\u0000${event}`

function sendUiEvent(core: Core, p: WindowPrivate, node: string, event: string, value: UiValue | undefined): void {
  p.seq = p.seq >= SEQ_MAX ? 1 : p.seq + 1
  core.send({ kind: 'ui', win: p.id, json: writeUiEvent(p.seq, node, event, value) })
  const now = core.now()
  p.lastSeq.set(node, p.seq)
  p.lastEventAt.set(eventKey(node, event), now)
  p.lastInput = now
}

function flushNode(core: Core, p: WindowPrivate, node: string): void {
  for (const [name, pending] of [...p.pending]) {
    if (pending.node !== node) continue
    core.cancel(pending.timer, p)
    p.pending.delete(name)
    sendUiEvent(core, p, pending.node, pending.event, pending.value)
  }
}

export function uiEvent(core: Core, id: number, node: string, event: string, value: UiValue | undefined): void {
  if (core.readOnly()) return
  const p = privateOf(core, id)
  if (!p) return
  if (LEVEL_3_EVENTS.has(event) && core.state.level < 3) return
  if (KEPT_VALUE_EVENTS.has(event)) p.local.set(node, value)
  const debounce = DEBOUNCE_MS[event]
  if (debounce === undefined) {
    flushNode(core, p, node)
    sendUiEvent(core, p, node, event, value)
    return
  }
  const name = eventKey(node, event)
  const pending = p.pending.get(name)
  if (pending) {
    pending.value = value
    return
  }
  const last = p.lastEventAt.get(name)
  const since = last === undefined ? Infinity : core.now() - last
  if (since >= debounce) {
    // A change right after typing must not overtake the input still waiting.
    flushNode(core, p, node)
    return sendUiEvent(core, p, node, event, value)
  }
  const timer = core.after(
    debounce - since,
    () => {
      const waiting = p.pending.get(name)
      p.pending.delete(name)
      if (waiting && isCurrent(core, p)) sendUiEvent(core, p, waiting.node, waiting.event, waiting.value)
    },
    p,
  )
  p.pending.set(name, { node, event, value, timer })
}

/** What the user typed stays shown until the app's document acknowledges it. */
export function displayValue(core: Core, id: number, node: string, value: UiValue | undefined): UiValue | undefined {
  const p = core.windows.get(id)
  if (!p || !p.local.has(node)) return value
  const waiting = [...p.pending.values()].some((pending) => pending.node === node)
  if (waiting || (p.lastSeq.get(node) ?? 0) > (p.doc?.ack ?? 0)) return p.local.get(node)
  p.local.delete(node)
  return value
}

// Window actions.

function windowOf(core: Core, id: number): { record: DeskWindowRecord; p: WindowPrivate } | null {
  const record = core.state.windows[id]
  const p = core.windows.get(id)
  return record && p ? { record, p } : null
}

export function focus(core: Core, id: number): void {
  if (core.readOnly()) return
  const record = core.state.windows[id]
  if (!record || record.closing) return
  core.send({ kind: 'focus', win: id })
  core.state.focus = id
  const others = Object.values(core.state.windows).some((w) => w.id !== id && w.z >= record.z)
  if (others) record.z = highestZ(core) + 1
  if (record.state === 'min') record.state = 'normal'
}

export function move(core: Core, id: number, rect: { x: number; y: number; w: number; h: number }): void {
  if (core.readOnly()) return
  const found = windowOf(core, id)
  if (!found) return
  const { record, p } = found
  const x = clamp(Math.round(rect.x), -4096, 16_384)
  const y = clamp(Math.round(rect.y), -4096, 16_384)
  const w = clamp(Math.round(rect.w), 160, 8192)
  const h = clamp(Math.round(rect.h), 120, 8192)
  core.send({ kind: 'move', win: id, x, y, w, h })
  p.confirmed ??= { x: record.x, y: record.y, w: record.w, h: record.h }
  Object.assign(record, { x, y, w, h, moving: true })
  core.cancel(p.moveTimer, p)
  // Without the machine's word the window goes back to where the machine last put it.
  p.moveTimer = core.after(
    MOVE_REVERT_MS,
    () => {
      p.moveTimer = null
      Object.assign(record, { ...p.confirmed, moving: false })
    },
    p,
  )
}

export function setState(core: Core, id: number, state: WindowState): void {
  if (core.readOnly()) return
  const record = core.state.windows[id]
  if (!record) return
  core.send({ kind: 'state', win: id, state })
  record.state = state
  if (state === 'min' && core.state.focus === id) {
    core.state.focus = topmost(core, id, (w) => w.state !== 'min' && !w.closing)
  }
}

// Closing.

function usesQuestion(core: Core, record: DeskWindowRecord, p: WindowPrivate): boolean {
  return core.state.r2 && record.kind !== 'tty' && (record.appWindow?.close === true || p.question !== null)
}

function didntClose(core: Core, record: DeskWindowRecord, p: WindowPrivate): void {
  if (p.closeNotice !== null) core.dismiss(p.closeNotice)
  p.closeNotice = core.notice(p.id, record.title || 'This window', DIDNT_CLOSE)
}

function attemptClose(core: Core, record: DeskWindowRecord, p: WindowPrivate): void {
  const attempt = p.close
  if (!attempt) return
  if (core.transportOpen() && core.send({ kind: attempt.kind, win: p.id })) attempt.count++
  core.cancel(attempt.timer, p)
  attempt.timer = core.after(
    CLOSE_WAIT_MS,
    () => {
      attempt.timer = null
      if (p.close !== attempt || !record.closing) return
      if (attempt.count >= CLOSE_ATTEMPTS && core.transportOpen()) {
        moveClose(core, record, p, { phase: 'idle' })
        didntClose(core, record, p)
      } else {
        attemptClose(core, record, p)
      }
    },
    p,
  )
}

function startClose(core: Core, record: DeskWindowRecord, p: WindowPrivate, kind: 'close' | 'end'): void {
  if (!moveClose(core, record, p, { phase: 'closing', kind })) return
  if (core.state.focus === p.id) core.state.focus = topmost(core, p.id)
  attemptClose(core, record, p)
}

function waitForAnswer(core: Core, record: DeskWindowRecord, p: WindowPrivate): void {
  const question = p.question
  if (!question) return
  core.cancel(question.timer, p)
  question.timer = core.after(
    CLOSE_WAIT_MS,
    () => {
      question.timer = null
      if (p.question !== question || question.phase !== 'sent' || !core.transportOpen()) return
      moveClose(core, record, p, { phase: 'idle' })
      didntClose(core, record, p)
    },
    p,
  )
}

function askToClose(core: Core, record: DeskWindowRecord, p: WindowPrivate): void {
  const question = p.question
  if (!question) return
  if (!core.transportOpen() || !core.send({ kind: 'close', win: p.id })) {
    question.phase = 'unsent'
    return
  }
  question.phase = 'sent'
  waitForAnswer(core, record, p)
}

export function close(core: Core, id: number): void {
  if (core.readOnly()) return
  const record = core.state.windows[id]
  if (!record) return
  if (id === 0) {
    core.send({ kind: 'close', win: 0 })
    return
  }
  const p = core.windows.get(id)
  if (!p || record.closing) return
  if (!usesQuestion(core, record, p)) return startClose(core, record, p, 'close')
  const question = p.question
  if (!question) {
    moveClose(core, record, p, { phase: 'asking', question: { phase: 'unsent', at: core.now(), timer: null } })
    return askToClose(core, record, p)
  }
  // A double click is one request, not a forced close.
  if (core.now() - question.at < SECOND_CLICK_MS) return
  startClose(core, record, p, 'end')
}

export function closeAnyway(core: Core, id: number): void {
  if (core.readOnly() || id === 0) return
  const found = windowOf(core, id)
  if (!found || found.record.closing || !usesQuestion(core, found.record, found.p)) return
  startClose(core, found.record, found.p, 'end')
}

/** The app's answer to a close question: "1" it asks its user, "0" it stays open. */
export function closeAnswer(core: Core, id: number, asking: boolean): void {
  const found = windowOf(core, id)
  if (!found) return
  const { record, p } = found
  if (p.closeNotice !== null) {
    core.dismiss(p.closeNotice)
    p.closeNotice = null
  }
  if (!asking) {
    moveClose(core, record, p, { phase: 'stayed', ms: STAYED_MS })
    return
  }
  const question = p.question ?? { phase: 'answered', at: core.now(), timer: null }
  if (!mayMoveClose(record, p, 'asking')) return
  core.cancel(question.timer, p)
  question.timer = null
  question.phase = 'answered'
  moveClose(core, record, p, { phase: 'asking', question })
}

// Sizes.

export function resize(core: Core, id: number, w: number, h: number): void {
  const found = windowOf(core, id)
  if (!found || !(w >= 1 && h >= 1)) return
  const { record, p } = found
  let size = { w: Math.round(w), h: Math.round(h) }
  if (record.kind !== 'tty' && record.appWindow) size = fitAppSize(record.appWindow, size.w, size.h)
  p.measured = size
  p.pendingSize = { ...size }
  if (p.held) return
  if (!p.everSent) return sendSize(core, p)
  core.cancel(p.resizeTimer, p)
  p.resizeTimer = core.after(RESIZE_DEBOUNCE_MS, () => ((p.resizeTimer = null), sendSize(core, p)), p)
}

export function holdResize(core: Core, id: number, held: boolean): void {
  const p = core.windows.get(id)
  if (!p) return
  p.held = held
  p.resizeTimer = core.cancel(p.resizeTimer, p)
  if (!held && p.pendingSize) p.resizeTimer = core.after(RESIZE_DEBOUNCE_MS, () => ((p.resizeTimer = null), sendSize(core, p)), p)
}

// Launching.

function waitForLaunch(core: Core, entry: LaunchEntry): void {
  core.cancel(entry.timer)
  entry.timer = core.after(LAUNCH_WAIT_MS, () => {
    entry.timer = null
    if (!core.launches.includes(entry) || !core.transportOpen()) return
    settleLaunch(core, entry)
    core.notice(null, entry.title, DIDNT_OPEN_APP)
  })
}

function sendLaunch(core: Core, entry: LaunchEntry): void {
  if (core.send({ kind: 'launch', name: entry.name })) entry.sent = true
  waitForLaunch(core, entry)
}

export function launch(core: Core, name: string, title?: string): void {
  if (core.readOnly()) return
  const entry: LaunchEntry = { name, title: title || name, since: core.now(), sent: false, timer: null }
  const open = core.transportOpen()
  if (!open && core.launches.some((waiting) => !waiting.sent && waiting.name === name)) return
  core.launches.push(entry)
  core.state.opening.push({ name: entry.name, title: entry.title, since: entry.since })
  if (open) sendLaunch(core, entry)
}

export function shell(core: Core, directory?: string): void {
  if (core.readOnly()) return
  core.send(directory === undefined ? { kind: 'shell' } : { kind: 'shell', cwd: directory })
}

export function sync(core: Core): void {
  if (core.readOnly()) return
  core.ownRequestUntil = core.now() + OWN_REQUEST_MS
  core.send({ kind: 'sync' })
}

/** The transport came back: close attempts start over, questions and launches go out again. */
export function resumeOperations(core: Core): void {
  for (const p of core.windows.values()) {
    const record = core.state.windows[p.id]
    if (!record) continue
    if (p.close) {
      p.close.count = 0
      attemptClose(core, record, p)
    }
    if (p.question?.phase === 'unsent') askToClose(core, record, p)
    else if (p.question?.phase === 'sent') waitForAnswer(core, record, p)
  }
  for (const entry of [...core.launches]) {
    if (!entry.sent) sendLaunch(core, entry)
    else waitForLaunch(core, entry)
  }
}

// Keys the browser keeps for itself, sent from the window menu.

const MENU_EVENTS: Record<MenuKey, Pick<KeyInput, 'key' | 'code' | 'ctrlKey'>> = {
  'ctrl+w': { key: 'w', code: 'KeyW', ctrlKey: true },
  'ctrl+t': { key: 't', code: 'KeyT', ctrlKey: true },
  'ctrl+n': { key: 'n', code: 'KeyN', ctrlKey: true },
  'ctrl+tab': { key: 'Tab', code: 'Tab', ctrlKey: true },
  escape: { key: 'Escape', code: 'Escape', ctrlKey: false },
}

export function sendKey(core: Core, desk: Desktop, id: number, menuKey: MenuKey): void {
  const found = windowOf(core, id)
  if (!found || found.record.kind === 'ui') return
  // A terminal's emulator speaks the keyboard protocol itself; a picture window's program is followed here.
  const flags = found.record.kind === 'fb' ? found.p.modes.keyboardFlags() : 0
  const event: KeyInput = { type: 'keydown', shiftKey: false, altKey: false, metaKey: false, ...MENU_EVENTS[menuKey] }
  let text = terminalKeyBytes(event, flags) ?? ''
  if (flags & REPORT_ALL_KEYS) text += terminalKeyBytes({ ...event, type: 'keyup' }, flags) ?? ''
  if (text) key(core, desk, id, encodeUtf8(text))
}
