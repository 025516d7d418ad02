// One machine window's desk session: it reads the console, keeps the
// reactive model of the machine's desktop, and carries out what the user does
// on it. The parts live beside this file and share one internal state.
import { concatBytes } from '../bytes'
import * as clip from './clipboard'
import { createCore, DEFAULT_CHROME, OWN_REQUEST_MS, dropWindow, shortTitle } from './core'
import * as desktop from './desktop'
import * as ops from './operations'
import { createReceiver } from './receiving'
import type { DeskSession, DeskSessionOptions, DeskTransport } from './types'

const SETTLE_ROUNDS = 64

export function createDeskSession(transport: DeskTransport, options: DeskSessionOptions = {}): DeskSession {
  const core = createCore(transport, options)
  const desk = desktop.createDesktop(core)
  const receiver = createReceiver(core, desk)
  core.ownRequestUntil = core.now() + OWN_REQUEST_MS
  let unsubscribe: (() => void) | null = transport.onOutput((bytes) => receiver.receive(bytes))

  const session: DeskSession = {
    state: core.state,
    get desktopRev() {
      return core.desktopRev.value
    },
    receive: (bytes) => receiver.receive(bytes),

    async settled() {
      for (let round = 0; round < SETTLE_ROUNDS; round++) {
        const busy = [...core.windows.values()].filter((p) => p.work > 0)
        if (busy.length === 0) return
        await Promise.all(busy.map((p) => p.chain))
      }
    },

    picture: (id) => core.windows.get(id)?.frame ?? null,
    document: (id) => core.windows.get(id)?.doc ?? null,
    displayValue: (id, node, value) => ops.displayValue(core, id, node, value),

    subscribeTty(id, listener) {
      if (core.disposed) return () => {}
      const p = core.windows.get(id)
      // A terminal opened later shows the same screen.
      if (p && p.tailBytes > p.skip) {
        const tail = p.tail.length === 1 ? p.tail[0] : concatBytes(p.tail, p.tailBytes)
        listener(tail.subarray(p.skip))
      }
      let listeners = core.subscribers.get(id)
      if (!listeners) core.subscribers.set(id, (listeners = new Set()))
      listeners.add(listener)
      return () => {
        listeners!.delete(listener)
        if (listeners!.size === 0 && core.subscribers.get(id) === listeners) core.subscribers.delete(id)
      }
    },

    modes: (id) => core.windows.get(id)?.modes ?? null,
    readonly: () => core.readOnly(),
    chrome: () => ({ ...(desk.frame ?? DEFAULT_CHROME) }),
    visibilityChanged: () => desktop.visibilityChanged(core, desk),
    attention: (reason) => desktop.attention(core, desk, reason),
    sharedSeen: () => desktop.sharedSeen(core),
    openDesktop: (openOptions) => desktop.openDesktop(core, desk, openOptions?.arriving ?? false),
    resumed() {
      if (core.disposed) return
      desktop.resumedDesktop(core, desk)
      ops.resumeOperations(core)
    },
    answerCaps: () => desktop.answerNow(core, desk),
    screenChanged: () => desktop.screenChanged(core, desk),
    dismissToast: (key) => core.dismiss(key),
    say(id, text) {
      core.notice(id, id === null ? '' : shortTitle(core.state.windows[id]), text)
    },

    stats() {
      const counters = core.counters
      return {
        ...counters,
        sent: { ...counters.sent },
        keyToOutput: [...core.keyTimes],
        framesDropped: core.framer.dropped(),
        transport: transport.stats?.() ?? null,
      }
    },
    mark: (name) => core.mark(name),
    leaving: () => desktop.leaving(core, desk),

    dispose() {
      if (core.disposed) return
      clip.failAllCopies(core)
      desktop.disposeDesktop(core, desk)
      core.disposed = true
      unsubscribe?.()
      unsubscribe = null
      for (const timer of core.live) clearTimeout(timer)
      core.live.clear()
      for (const id of Object.keys(core.state.windows).map(Number)) dropWindow(core, id)
      for (const id of [...core.windows.keys()]) core.windows.delete(id)
      core.subscribers.clear()
      core.framer.reset()
    },

    key: (id, bytes) => ops.key(core, desk, id, bytes),
    pointer: (id, bytes) => ops.pointer(core, desk, id, bytes),
    uiEvent: (id, node, event, value) => ops.uiEvent(core, id, node, event, value),
    focus: (id) => ops.focus(core, id),
    move: (id, rect) => ops.move(core, id, rect),
    setState: (id, state) => ops.setState(core, id, state),
    close: (id) => ops.close(core, id),
    closeAnyway: (id) => ops.closeAnyway(core, id),
    uiLevel: () => (core.state.r2 ? 2 : 1),
    resize: (id, w, h) => ops.resize(core, id, w, h),
    holdResize: (id, held) => ops.holdResize(core, id, held),
    launch: (name, title) => ops.launch(core, name, title),
    shell: (directory) => ops.shell(core, directory),
    sync: () => ops.sync(core),
    clipboardFor: (id) => clip.clipboardFor(core, id),
    canWriteClipboard: () => clip.canWriteClipboard(core),
    requestCopy: (id) => clip.requestCopy(core, id),
    paste: (id, text) => clip.paste(core, id, text),
    copyText: (id, text) => clip.copyText(core, id, text),
    copySelection: (id, text) => clip.copySelection(core, id, text),
    terminalClipboard: (id) => clip.terminalClipboard(core, id),
    sendKey: (id, key) => ops.sendKey(core, desk, id, key),
  }
  return session
}
