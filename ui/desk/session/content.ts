// What windows show: terminal bytes with the tail a later terminal starts
// from (and a redraw after a sync kept when it shows nothing new), and
// pictures and app interfaces decoded in order on each window's chain. Work
// whose window was replaced meanwhile is thrown away.
import { concatBytes } from '../bytes'
import { decodeFramebufferMessage } from '../framebuffer'
import type { UiEnvelope } from '../messages'
import { applyUiPatch, readUiEnvelope, validateUiDocument } from '../uidoc'
import { OWN_REQUEST_MS, TAIL_LIMIT, enqueue, isCurrent, privateOf, type Core, type WindowPrivate } from './core'
import { sendKeyBytes } from './operations'

const REPLAY_MIN_COMPARE = 256
const SYNC_ASK_MS = 1_000
const CANT_SHOW = "This app sent something this screen can't show."

interface Replay {
  id: number
  chunks: Uint8Array[]
}

export const startsWithReset = (data: Uint8Array) => data.length >= 2 && data[0] === 27 && data[1] === 99

export interface WindowContent {
  terminalBytes(id: number, data: Uint8Array): void
  /** Whether these terminal bytes carry on the redraw under way. */
  continuesReplay(id: number, data: Uint8Array): boolean
  flushReplay(): void
  picture(id: number, w: number, h: number, text: string): void
  pictureClosed(id: number): void
  appInterface(id: number, envelope: UiEnvelope): void
  appInterfaceClosed(id: number): void
}

export function createWindowContent(core: Core): WindowContent {
  let replay: Replay | null = null
  const state = core.state

  function flushReplay(): void {
    if (!replay) return
    const { id, chunks } = replay
    replay = null
    const p = privateOf(core, id)
    if (p) enqueue(p, () => drawReplay(p, concatBytes(chunks)))
  }

  function drawReplay(p: WindowPrivate, bytes: Uint8Array): void {
    if (!isCurrent(core, p)) return
    const body = bytes.subarray(2)
    const shown = concatBytes(p.tail).subarray(p.skip)
    const same =
      body.length < REPLAY_MIN_COMPARE
        ? equalBytes(body, shown)
        : body.length <= shown.length && equalBytes(body, shown.subarray(shown.length - body.length))
    if (same) {
      core.counters.replaysKept++
      return
    }
    core.counters.replaysDrawn++
    p.tail = [bytes]
    p.tailBytes = bytes.length
    p.skip = 2
    deliver(p.id, bytes)
  }

  function deliver(id: number, bytes: Uint8Array): void {
    for (const listener of core.subscribers.get(id) ?? []) listener(bytes)
  }

  function addToTail(p: WindowPrivate, data: Uint8Array): void {
    p.tail.push(data)
    p.tailBytes += data.length
    while (p.tail.length > 1 && p.tailBytes - p.tail[0].length >= TAIL_LIMIT) {
      p.tailBytes -= p.tail[0].length
      p.tail.shift()
      p.skip = 0
    }
  }

  function terminalBytes(id: number, data: Uint8Array): void {
    if (data.length === 0) return
    if (replay && replay.id === id) {
      replay.chunks.push(data)
      return
    }
    const record = state.windows[id]
    if (core.justSynced && record?.kind === 'tty' && startsWithReset(data)) {
      replay = { id, chunks: [data] }
      return
    }
    const p = privateOf(core, id)
    if (!p) return
    enqueue(p, () => {
      if (!isCurrent(core, p)) return
      addToTail(p, data)
      const current = state.windows[id]
      if (current && current.kind !== 'tty') {
        const answer = p.modes.feed(data)
        if (answer) sendKeyBytes(core, id, answer)
      }
      deliver(id, data)
    })
  }

  function picture(id: number, w: number, h: number, text: string): void {
    const p = privateOf(core, id)
    if (!p) return
    core.counters.picturesQueued++
    core.counters.picturesQueuedMost = Math.max(core.counters.picturesQueuedMost, core.counters.picturesQueued)
    enqueue(p, () => {
      core.counters.picturesQueued--
      if (!isCurrent(core, p)) return
      const result = decodeFramebufferMessage(`fb;${w};${h};${text}`, p.frame)
      // The window may have been replaced while the picture waited its turn.
      if (result?.kind !== 'frame' || !isCurrent(core, p)) return
      p.frame = result
      core.counters.picturesDecoded++
      core.mark('decoded')
      const record = state.windows[id]
      if (record) {
        record.hasPicture = true
        record.pictureRev++
      } else core.desktopRev.value++
    })
  }

  function pictureClosed(id: number): void {
    const p = privateOf(core, id)
    if (!p) return
    enqueue(p, () => {
      if (!isCurrent(core, p)) return
      p.frame = null
      p.modes.reset()
      const record = state.windows[id]
      if (record) {
        record.hasPicture = false
        record.pictureRev++
      } else core.desktopRev.value++
    })
  }

  function askSync(): void {
    const now = core.now()
    if (core.lastSyncAsk !== null && now - core.lastSyncAsk < SYNC_ASK_MS) return
    core.lastSyncAsk = now
    core.ownRequestUntil = now + OWN_REQUEST_MS
    core.send({ kind: 'sync' })
  }

  function uiChanged(id: number): void {
    const record = state.windows[id]
    if (record) {
      record.hasUi = true
      record.uiProblem = null
      record.uiRev++
    } else core.desktopRev.value++
  }

  function appInterface(id: number, envelope: UiEnvelope): void {
    const p = privateOf(core, id)
    if (!p) return
    enqueue(p, () => {
      if (!isCurrent(core, p)) return
      const record = state.windows[id]
      const problem = () => {
        if (record) record.uiProblem = CANT_SHOW
      }
      const read = readUiEnvelope(concatBytes([Uint8Array.of(envelope.version), envelope.body]))
      if (!read.ok) return problem()
      let doc
      if (read.value.kind === 'doc') {
        if (!validateUiDocument(read.value.doc).ok) return problem()
        doc = read.value.doc
      } else {
        const applied = p.doc ? applyUiPatch(p.doc, read.value.patch) : null
        if (!applied?.ok) return askSync()
        doc = applied.value
      }
      p.doc = doc
      if (record && doc.title && !record.title) record.title = doc.title
      uiChanged(id)
    })
  }

  function appInterfaceClosed(id: number): void {
    const p = privateOf(core, id)
    if (!p) return
    enqueue(p, () => {
      if (!isCurrent(core, p)) return
      p.doc = null
      p.local.clear()
      p.lastSeq.clear()
      const record = state.windows[id]
      if (record) {
        record.hasUi = false
        record.uiRev++
      } else core.desktopRev.value++
    })
  }

  return {
    terminalBytes,
    continuesReplay: (id, data) => replay?.id === id && !startsWithReset(data),
    flushReplay,
    picture,
    pictureClosed,
    appInterface,
    appInterfaceClosed,
  }
}

function equalBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false
  return true
}
