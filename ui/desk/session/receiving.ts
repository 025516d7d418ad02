// What the machine says, turned into the desk's model: the desk's own
// messages, the window tree, and window messages; what windows show is
// handled beside it.
import { readLauncher, readWindowTree, type TreeWindow } from '../documents'
import { parseDeskMessage, type DeskMessage, type WinMessage } from '../messages'
import { copyAnswer, failAllCopies } from './clipboard'
import { closePhase, moveClose } from './closing'
import {
  MAX_WINDOWS,
  OWN_REQUEST_MS,
  TAIL_LIMIT,
  clamp,
  dropPrivate,
  dropWindow,
  enqueue,
  isCurrent,
  newWindowPrivate,
  newWindowRecord,
  privateOf,
  settleLaunch,
  topmost,
  type Core,
  type WindowPrivate,
} from './core'
import { answerAfterLayout, answerNow, answeringAllowed, outputArrived, stopAsking, type Desktop } from './desktop'
import { createWindowContent } from './content'
import { closeAnswer } from './operations'
import { rewriteNotice, windowTitles } from './titles'

const KEY_TIMES_KEPT = 256

export interface Receiver {
  receive(bytes: Uint8Array): void
}

export function createReceiver(core: Core, desk: Desktop): Receiver {
  const state = core.state
  const content = createWindowContent(core)
  const { flushReplay } = content

  function refocusAwayFrom(id: number): void {
    if (state.focus === id) state.focus = topmost(core, id)
  }

  function sentLaunch() {
    return core.launches.find((entry) => entry.sent)
  }

  function openWindow(id: number, message: Extract<WinMessage, { op: 'open' }>): void {
    const existing = state.windows[id]
    if (!existing && Object.keys(state.windows).length >= MAX_WINDOWS) return
    dropPrivate(core, id)
    delete state.windows[id]
    const n = Object.keys(state.windows).length
    const record = newWindowRecord(core, id, message.kind)
    record.title = message.title
    record.x = 32 + ((n * 28) % 280)
    record.y = 32 + ((n * 28) % 200)
    const p = newWindowPrivate(id)
    if (message.kind === 'tty') {
      record.w = Math.round(message.w * 8.4 + 16)
      record.h = Math.round(message.h * 17 + 40)
      record.cols = message.w
      record.rows = message.h
      p.sentSize = `${message.w}x${message.h}`
    } else {
      record.w = message.w
      record.h = message.kind === 'ui' ? message.h + 32 : message.h
    }
    record.w = clamp(record.w, 160, 8192)
    record.h = clamp(record.h, 120, 8192)
    core.windows.set(id, p)
    state.windows[id] = record
    const entry = core.launches.find((launch) => launch.title === message.title) ?? sentLaunch()
    if (entry) settleLaunch(core, entry)
  }

  function notify(id: number, text: string): void {
    const record = state.windows[id]
    if (record && id !== 0) {
      const title = windowTitles(state.windows)[id]
      core.notice(id, title, rewriteNotice(text, record.app, state.launcher))
    } else {
      core.notice(id, record?.title || 'This machine', text)
    }
    if (id === 0) {
      const entry = sentLaunch()
      if (entry) settleLaunch(core, entry)
    }
  }

  function win(id: number, message: WinMessage): void {
    const record = state.windows[id]
    switch (message.op) {
      case 'open':
        return openWindow(id, message)
      case 'title':
        if (record) record.title = message.title
        return
      case 'focus':
        if (record && !record.closing) state.focus = id
        return
      case 'close':
        if (!record) return dropPrivate(core, id)
        dropWindow(core, id)
        return refocusAwayFrom(id)
      case 'geom': {
        const p = core.windows.get(id)
        if (!record || !p) return
        p.moveTimer = core.cancel(p.moveTimer, p)
        p.confirmed = { x: message.x, y: message.y, w: message.w, h: message.h }
        Object.assign(record, { x: message.x, y: message.y, w: message.w, h: message.h, z: message.z, moving: false })
        return
      }
      case 'state':
        if (record) record.state = message.state
        return
      case 'app':
        if (record && state.level >= 2) record.appWindow = message.app
        return
      case 'copy':
        return copyAnswer(core, id, message.text, message.nonce)
      case 'closing':
        if (state.r2) closeAnswer(core, id, message.on)
        return
      case 'notify':
        return notify(id, message.text)
      case 'tty':
        return content.terminalBytes(id, message.data)
      case 'fb':
        return content.picture(id, message.w, message.h, message.picture)
      case 'fbclose':
        return content.pictureClosed(id)
      case 'ui':
        return content.appInterface(id, message.envelope)
      case 'uiclose':
        return content.appInterfaceClosed(id)
    }
  }

  function syncWindow(tw: TreeWindow): void {
    let record = state.windows[tw.id]
    if (!record || record.kind !== tw.kind) {
      if (record) {
        dropPrivate(core, tw.id)
        core.windows.set(tw.id, newWindowPrivate(tw.id))
      }
      state.windows[tw.id] = newWindowRecord(core, tw.id, tw.kind)
      record = state.windows[tw.id]
    }
    const p = privateOf(core, tw.id)!
    Object.assign(record, {
      title: tw.title,
      app: tw.app,
      x: tw.x,
      y: tw.y,
      w: tw.w,
      h: tw.h,
      z: tw.z,
      state: tw.state,
      cols: tw.cols,
      rows: tw.rows,
      moving: false,
      appWindow: null,
    })
    p.moveTimer = core.cancel(p.moveTimer, p)
    if (closePhase(record) === 'asking') moveClose(core, record, p, { phase: 'idle' })
    p.confirmed = { x: tw.x, y: tw.y, w: tw.w, h: tw.h }
    if (tw.kind === 'tty' && tw.cols > 0 && tw.rows > 0) p.sentSize = `${tw.cols}x${tw.rows}`
    const entry = core.launches.find((launch) => (tw.app && launch.name === tw.app) || (tw.title && launch.title === tw.title))
    if (entry) settleLaunch(core, entry)
  }

  function sync(json: Uint8Array): void {
    const tree = readWindowTree(json)
    if (!tree) return
    core.justSynced = true
    core.counters.syncs++
    const now = core.now()
    if (now > core.ownRequestUntil) core.sharedAt = now
    const kept = new Set(tree.windows.map((w) => w.id))
    for (const id of Object.keys(state.windows).map(Number)) if (!kept.has(id)) dropWindow(core, id)
    for (const tw of tree.windows) syncWindow(tw)
    const focus = tree.focus !== null && state.windows[tree.focus] ? tree.focus : null
    state.focus = focus !== null && state.windows[focus].closing ? topmost(core, focus) : focus
    if (tree.settings) state.settings = tree.settings
  }

  function deskOff(): void {
    failAllCopies(core)
    for (const id of Object.keys(state.windows).map(Number)) dropWindow(core, id)
    for (const entry of [...core.launches]) settleLaunch(core, entry)
    state.opening.splice(0)
    state.focus = null
    state.settings = null
    state.level = 0
    state.r2 = false
    core.sharedAt = null
    core.takingPart = false
    desk.capsSent = false
    if (state.on) {
      state.on = false
      core.options.onDesk?.(false)
    }
  }

  function deskOn(v: number): void {
    if (!state.on && !core.takingPart) return
    state.refused = null
    state.level = v
    state.r2 = v >= 3
    if (!state.on) {
      state.on = true
      if (!desk.capsSent && answeringAllowed(core)) answerAfterLayout(core, desk)
      core.options.onDesk?.(true)
    }
    if (state.r2 && desk.capsSent && desk.capsLevel < 3 && answeringAllowed(core)) answerNow(core, desk)
    stopAsking(core, desk, true)
  }

  function handle(message: DeskMessage): void {
    switch (message.t) {
      case 'caps?':
        state.r2 = false
        if (answeringAllowed(core)) {
          core.takingPart = true
          answerAfterLayout(core, desk)
        } else if (core.readOnly()) core.takingPart = true
        return
      case 'desk':
        switch (message.op) {
          case 'on':
            return deskOn(message.v)
          case 'off':
            return deskOff()
          case 'apps': {
            if (!state.on) return
            const launcher = readLauncher(message.json)
            if (launcher) state.launcher = launcher
            return
          }
          case 'sync':
            if (state.on) sync(message.json)
            return
          case 'refused':
            state.refused = message.text
            stopAsking(core, desk, false)
            core.options.onRefused?.(message.text)
            return
        }
        return
      case 'win':
        if (state.on) win(message.id, message)
        return
      case 'fb':
        return content.picture(0, message.w, message.h, message.picture)
      case 'fbclose':
        return content.pictureClosed(0)
      case 'ui':
        return content.appInterface(0, message.envelope)
      case 'uiclose':
        return content.appInterfaceClosed(0)
      default:
        return
    }
  }

  function receive(bytes: Uint8Array): void {
    if (core.disposed) return
    core.counters.deliveries++
    core.counters.bytes += bytes.length
    if (core.options.debug) {
      core.mark('in')
      if (core.lastKeyAt !== null) {
        core.keyTimes.push(core.now() - core.lastKeyAt)
        if (core.keyTimes.length > KEY_TIMES_KEPT) core.keyTimes.shift()
        core.lastKeyAt = null
      }
    }
    for (const item of core.framer.push(bytes)) {
      if (item.kind === 'text') {
        flushReplay()
        if (!state.on) core.options.onText?.(item.bytes)
        continue
      }
      const parsed = parseDeskMessage(item.body)
      if (!parsed.ok) {
        flushReplay()
        continue
      }
      const message = parsed.value
      const continuesReplay =
        message.t === 'win' && message.op === 'tty' && content.continuesReplay(message.id, message.data)
      if (!continuesReplay) flushReplay()
      handle(message)
      if (core.disposed) return
    }
    flushReplay()
    core.justSynced = false
    if (bytes.length > 0) outputArrived(core, desk)
  }

  return { receive }
}
