// The page's side of the desk's life: the capability answers with this
// screen's facts, visibility and attention, and asking the machine to open
// its desktop (with retries, and keys typed meanwhile held back).
import { concatBytes } from '../bytes'
import { buildCaps, writeCaps } from '../outgoing'
import { forgetClose } from './closing'
import { DEFAULT_CHROME, OWN_REQUEST_MS, sendSize, type Core, type Timer } from './core'
import type { Size } from './types'

const LAYOUT_FALLBACK_MS = 250
const SCREEN_DEBOUNCE_MS = 100
const ATTENTION_MS = 2_000
const SHARED_MS = 300_000
const ARRIVAL_LONGEST_MS = 1_000
const ARRIVAL_QUIET_MS = 150
const REQUEST_WAITS = [2_000, 4_000, 8_000, 16_000]
const HELD_KEYS_MAX = 16_384

export const NOT_BACK = "This machine's desktop hasn't come back. Type in it to ask again, or reload the page."
export const DIDNT_OPEN = "This machine's desktop didn't open. Reload the page to try again."

export interface Desktop {
  capsSent: boolean
  capsLevel: number
  layoutWait: { timer: Timer } | null
  screenTimer: Timer | null
  geometry: string | null
  visibleSent: boolean | null
  frame: Size
  lastAttention: number | null
  asking: boolean
  attempts: number
  requestTimer: Timer | null
  requestOnResume: boolean
  arrivalPending: boolean
  outputWhileWaiting: boolean
  longTimer: Timer | null
  quietTimer: Timer | null
  openedBefore: boolean
  held: Uint8Array[]
  heldBytes: number
}

export function createDesktop(core: Core): Desktop {
  return {
    capsSent: false,
    capsLevel: 0,
    layoutWait: null,
    screenTimer: null,
    geometry: null,
    visibleSent: null,
    frame: { ...DEFAULT_CHROME },
    lastAttention: null,
    asking: false,
    attempts: 0,
    requestTimer: null,
    requestOnResume: false,
    arrivalPending: false,
    outputWhileWaiting: false,
    longTimer: null,
    quietTimer: null,
    openedBefore: core.transportOpen(),
    held: [],
    heldBytes: 0,
  }
}

export const answeringAllowed = (core: Core) => !core.readOnly() && (core.options.answerCaps?.() ?? true)
const visible = (core: Core) => core.options.visible?.() ?? true

function screenFacts(core: Core) {
  const screen = core.options.screen?.() ?? { w: 0, h: 0, dpr: 1, cell: null, chrome: null }
  const chrome = screen.chrome ?? DEFAULT_CHROME
  const cell = screen.cell ? `${screen.cell.w}x${screen.cell.h}` : ''
  const geometry = `${screen.w}x${screen.h};${cell};${Math.round(chrome.w)}x${Math.round(chrome.h)}`
  return { screen, chrome, geometry }
}

function sendCaps(core: Core, desk: Desktop, shown: boolean): boolean {
  if (core.disposed || core.readOnly()) return false
  const { screen, chrome, geometry } = screenFacts(core)
  const caps = buildCaps({
    level: core.state.r2 ? 3 : 1,
    visible: shown,
    area: { w: screen.w, h: screen.h },
    dpr: screen.dpr,
    cell: screen.cell,
    chrome: screen.chrome,
    canWriteClipboard: !!core.options.clipboard,
    readOnly: core.readOnly(),
    screen: core.screenId,
  })
  if (!core.sendBytes(writeCaps(caps), 'caps')) return false
  core.state.answered = true
  core.takingPart = true
  desk.capsSent = true
  desk.capsLevel = core.state.level
  desk.visibleSent = shown
  if (shown) {
    desk.geometry = geometry
    desk.frame = { w: chrome.w, h: chrome.h }
  }
  return true
}

function cancelLayoutWait(core: Core, desk: Desktop): void {
  if (desk.layoutWait) core.cancel(desk.layoutWait.timer)
  desk.layoutWait = null
}

export function answerNow(core: Core, desk: Desktop): void {
  cancelLayoutWait(core, desk)
  sendCaps(core, desk, visible(core))
}

/** Answers once the desk area has a size, or after a short wait at the latest. */
export function answerAfterLayout(core: Core, desk: Desktop): void {
  const laidOut = core.options.laidOut
  if (!laidOut) return answerNow(core, desk)
  if (desk.layoutWait) return
  const wait = { timer: null as unknown as Timer }
  const done = () => {
    if (desk.layoutWait !== wait) return
    desk.layoutWait = null
    core.cancel(wait.timer)
    if (answeringAllowed(core)) answerNow(core, desk)
  }
  wait.timer = core.after(LAYOUT_FALLBACK_MS, done)
  desk.layoutWait = wait
  laidOut(done)
}

export function screenChanged(core: Core, desk: Desktop): void {
  if (!answeringAllowed(core)) return
  core.cancel(desk.screenTimer)
  desk.screenTimer = core.after(SCREEN_DEBOUNCE_MS, () => {
    desk.screenTimer = null
    const { screen, geometry } = screenFacts(core)
    if (core.state.on && screen.w >= 1 && screen.h >= 1 && geometry !== desk.geometry) answerNow(core, desk)
  })
}

export function sharedSeen(core: Core): boolean {
  return core.sharedAt !== null && core.now() - core.sharedAt <= SHARED_MS
}

/** Re-asserts this screen's layout after another screen may have used the same desk. */
export function attention(core: Core, desk: Desktop, reason: 'focus' | 'input'): void {
  if (!core.state.on || !answeringAllowed(core)) return
  if (reason === 'input' && !sharedSeen(core)) return
  const now = core.now()
  if (desk.lastAttention !== null && now - desk.lastAttention < ATTENTION_MS) return
  desk.lastAttention = now
  core.counters.reassertions++
  answerNow(core, desk)
  for (const p of core.windows.values()) {
    const record = core.state.windows[p.id]
    if (!record || record.state === 'min' || record.closing || !p.measured || p.held) continue
    p.sentSize = null
    p.pendingSize = { ...p.measured }
    sendSize(core, p)
  }
}

export function visibilityChanged(core: Core, desk: Desktop): void {
  if (!core.state.on || !answeringAllowed(core)) return
  const shown = visible(core)
  if (shown === desk.visibleSent) return
  if (shown) {
    desk.lastAttention = null
    attention(core, desk, 'focus')
    if (desk.visibleSent !== true) answerNow(core, desk)
  } else {
    sendCaps(core, desk, false)
  }
}

/** Whether the page going away should tell the machine this screen is hidden. */
export function shouldSendHidden(core: Core, desk: Desktop): boolean {
  return core.state.on && core.state.level >= 2 && answeringAllowed(core) && desk.visibleSent === true
}

export function leaving(core: Core, desk: Desktop): void {
  if (shouldSendHidden(core, desk)) sendCaps(core, desk, false)
}

function cancelArrival(core: Core, desk: Desktop): void {
  desk.longTimer = core.cancel(desk.longTimer)
  desk.quietTimer = core.cancel(desk.quietTimer)
}

export function openDesktop(core: Core, desk: Desktop, arriving = false): void {
  core.ownRequestUntil = core.now() + OWN_REQUEST_MS
  for (const p of core.windows.values()) forgetClose(core, p, core.state.windows[p.id])
  cancelArrival(core, desk)
  if (arriving && core.transport.state !== undefined && core.transport.state !== 'open') {
    if (core.readOnly()) return
    core.takingPart = true
    desk.arrivalPending = true
    return
  }
  ask(core, desk)
}

/** The console usually prints its own start-up output first: wait until it goes quiet, at most a second. */
function startArrivalWait(core: Core, desk: Desktop): void {
  desk.arrivalPending = false
  const fire = () => {
    cancelArrival(core, desk)
    if (!core.state.on) ask(core, desk)
  }
  desk.longTimer = core.after(ARRIVAL_LONGEST_MS, fire)
  if (desk.outputWhileWaiting) desk.quietTimer = core.after(ARRIVAL_QUIET_MS, fire)
  desk.outputWhileWaiting = false
}

export function outputArrived(core: Core, desk: Desktop): void {
  if (desk.arrivalPending) desk.outputWhileWaiting = true
  if (desk.longTimer !== null) {
    core.cancel(desk.quietTimer)
    desk.quietTimer = core.after(ARRIVAL_QUIET_MS, () => {
      cancelArrival(core, desk)
      if (!core.state.on) ask(core, desk)
    })
  }
}

function ask(core: Core, desk: Desktop): void {
  if (core.readOnly()) return
  desk.asking = true
  desk.attempts = 0
  core.takingPart = true
  request(core, desk)
}

function request(core: Core, desk: Desktop): void {
  desk.requestTimer = core.cancel(desk.requestTimer)
  if (!core.transportOpen()) {
    desk.requestOnResume = true
    return
  }
  desk.requestOnResume = false
  core.ownRequestUntil = core.now() + OWN_REQUEST_MS
  core.send({ kind: 'desktop' })
  desk.attempts++
  desk.requestTimer = core.after(REQUEST_WAITS[desk.attempts - 1], () => {
    desk.requestTimer = null
    if (!desk.asking) return
    if (desk.attempts < REQUEST_WAITS.length) request(core, desk)
    else giveUp(core, desk)
  })
}

function dropHeld(core: Core, desk: Desktop): void {
  core.counters.keysDropped += desk.heldBytes
  desk.held = []
  desk.heldBytes = 0
}

/** Still asking, but nothing scheduled: the next key typed into the desk asks again. */
function giveUp(core: Core, desk: Desktop): void {
  dropHeld(core, desk)
  core.notice(null, '', core.state.on ? NOT_BACK : DIDNT_OPEN)
}

export function stopAsking(core: Core, desk: Desktop, sendHeld: boolean): void {
  desk.asking = false
  desk.requestOnResume = false
  desk.requestTimer = core.cancel(desk.requestTimer)
  if (sendHeld && desk.heldBytes > 0) {
    const bytes = concatBytes(desk.held, desk.heldBytes)
    desk.held = []
    desk.heldBytes = 0
    core.send({ kind: 'key', win: 0, bytes })
  } else {
    dropHeld(core, desk)
  }
}

/** Keys typed into the desk while it is being asked for wait for it; true when held. */
export function holdKey(core: Core, desk: Desktop, bytes: Uint8Array): boolean {
  if (!core.state.on || !desk.asking) return false
  const room = HELD_KEYS_MAX - desk.heldBytes
  const kept = bytes.length <= room ? bytes : bytes.subarray(0, Math.max(0, room))
  if (kept.length) {
    desk.held.push(kept.slice())
    desk.heldBytes += kept.length
    core.counters.keysHeld += kept.length
  }
  core.counters.keysDropped += bytes.length - kept.length
  if (desk.requestTimer === null && !desk.requestOnResume) {
    desk.attempts = 0
    request(core, desk)
  }
  return true
}

/** The transport came back: caps again, and the pending desktop request. */
export function resumedDesktop(core: Core, desk: Desktop): void {
  core.ownRequestUntil = core.now() + OWN_REQUEST_MS
  if (desk.openedBefore && core.state.on && answeringAllowed(core) && !desk.layoutWait) sendCaps(core, desk, visible(core))
  desk.openedBefore = true
  if (desk.arrivalPending) startArrivalWait(core, desk)
  else if (desk.requestOnResume) request(core, desk)
}

export function disposeDesktop(core: Core, desk: Desktop): void {
  stopAsking(core, desk, false)
  cancelArrival(core, desk)
  cancelLayoutWait(core, desk)
  if (shouldSendHidden(core, desk)) sendCaps(core, desk, false)
}
