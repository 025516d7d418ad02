// Copy and paste between the machine's windows and this computer's clipboard.
// Copies the machine starts on its own are written only right after the user
// worked in that window, so a program cannot fill the clipboard behind the
// user's back.
import { COPY_INPUT_WINDOW, COPY_TOO_LARGE, PASTE_TOO_LARGE, preparePaste, splitPaste, terminalCopyHandler } from '../input/clipboard'
import { newScreenId } from '../outgoing'
import { shortTitle, type Core, type CopyFailure } from './core'
import type { PasteResult } from './types'

const COPY_ANSWER_MS = 3_000
const REFUSED_BY_BROWSER = "Copy didn't reach your clipboard. This browser didn't allow it."
const SELECT_IT_YOURSELF = "Copy didn't reach your clipboard. Select the text and copy it yourself."
const NOTHING_COPIED = 'Nothing was copied.'

class CopyFailed {
  constructor(readonly reason: CopyFailure) {}
}

export const canWriteClipboard = (core: Core) => !!core.options.clipboard && !core.readOnly()

export function clipboardFor(core: Core, id: number): { copy: boolean; paste: boolean } {
  const record = core.state.windows[id]
  const app = record?.appWindow
  if (!record || !app || record.kind === 'tty' || record.closing || core.state.level < 2 || !canWriteClipboard(core)) {
    return { copy: false, paste: false }
  }
  return { copy: app.copy === true, paste: app.paste === true }
}

const focused = (core: Core) => core.options.focused?.() ?? true

function copiedNotice(core: Core, id: number): void {
  core.counters.copies++
  core.notice(null, '', `Copied from ${shortTitle(core.state.windows[id])}`)
}

function refusedNotice(core: Core, id: number, text = REFUSED_BY_BROWSER): void {
  core.counters.copiesDropped++
  core.notice(id, shortTitle(core.state.windows[id]), text)
}

/** Writes text the machine or an app interface hands over, with the usual notices. */
function writeCopy(core: Core, id: number, text: string): void {
  core.options.clipboard!.write(text).then(
    () => copiedNotice(core, id),
    () => refusedNotice(core, id),
  )
}

/** Asks the window for its selection; the clipboard write starts now, inside the user's gesture. */
export function requestCopy(core: Core, id: number): boolean {
  const clipboard = core.options.clipboard
  if (!clipboard || !clipboardFor(core, id).copy) return false
  let nonce = newScreenId()
  while (core.copies.has(nonce)) nonce = newScreenId()
  let resolve!: (text: string) => void
  let reject!: (failure: CopyFailed) => void
  const text = new Promise<string>((ok, fail) => {
    resolve = ok
    reject = fail
  })
  const title = shortTitle(core.state.windows[id])
  clipboard.write(text).then(
    () => copiedNotice(core, id),
    (error: unknown) => {
      if (!(error instanceof CopyFailed)) return refusedNotice(core, id)
      if (error.reason === 'unanswered' || error.reason === 'empty') core.notice(id, title, NOTHING_COPIED)
    },
  )
  const settle = () => {
    const request = core.copies.get(nonce)
    core.copies.delete(nonce)
    if (request) core.cancel(request.timer)
  }
  core.copies.set(nonce, {
    win: id,
    resolve: (value) => (settle(), resolve(value)),
    fail: (reason) => (settle(), reject(new CopyFailed(reason))),
    timer: core.after(COPY_ANSWER_MS, () => core.copies.get(nonce)?.fail('unanswered')),
  })
  if (!core.send({ kind: 'copy', win: id, nonce })) core.copies.get(nonce)?.fail('gone')
  return true
}

/** A win copy: the answer to a request, or a copy the app makes on its own. */
export function copyAnswer(core: Core, id: number, text: string, nonce: string | null): void {
  if (nonce !== null) {
    const request = core.copies.get(nonce)
    if (!request || request.win !== id) return
    if (core.readOnly()) request.fail('watcher')
    else if (!text) request.fail('empty')
    else request.resolve(text)
    return
  }
  const lastInput = core.windows.get(id)?.lastInput ?? null
  const recent = lastInput !== null && core.now() - lastInput <= COPY_INPUT_WINDOW
  if (!core.options.clipboard || !clipboardFor(core, id).copy || !text || !recent || !focused(core)) {
    core.counters.copiesDropped++
    return
  }
  writeCopy(core, id, text)
}

export function failAllCopies(core: Core): void {
  for (const request of [...core.copies.values()]) request.fail('gone')
}

export function paste(core: Core, id: number, text: string): PasteResult {
  if (!clipboardFor(core, id).paste) return 'refused'
  const prepared = preparePaste(text)
  if (prepared.kind === 'empty') return 'refused'
  if (prepared.kind === 'too-large') {
    core.notice(id, shortTitle(core.state.windows[id]), PASTE_TOO_LARGE)
    return 'too-large'
  }
  const pieces = splitPaste(prepared.text)
  for (let i = 0; i < pieces.length; i++) {
    if (!core.send({ kind: 'paste', win: id, text: pieces[i], more: i < pieces.length - 1 })) return 'refused'
  }
  const p = core.windows.get(id)
  if (p) p.lastInput = core.now()
  core.counters.pastes++
  return 'sent'
}

/** Copy properties of app interface buttons and menu items. */
export function copyText(core: Core, id: number, text: string): void {
  if (!canWriteClipboard(core) || !text || !core.state.windows[id]) return
  writeCopy(core, id, text)
}

/** The user's own selection in a terminal. */
export function copySelection(core: Core, id: number, text: string): void {
  if (!canWriteClipboard(core)) return
  core.options.clipboard!.write(text).then(
    () => undefined,
    () => refusedNotice(core, id, SELECT_IT_YOURSELF),
  )
}

/** A terminal program's own clipboard writes (OSC 52) for one window. */
export function terminalClipboard(core: Core, id: number): (data: string) => boolean {
  return terminalCopyHandler({
    clipboard: () => core.options.clipboard ?? null,
    readOnly: () => core.readOnly(),
    hasFocus: () => focused(core),
    lastInput: () => core.windows.get(id)?.lastInput ?? null,
    now: core.now,
    report(outcome) {
      if (outcome.kind === 'copied') copiedNotice(core, id)
      else if (outcome.kind === 'too-large') core.notice(id, shortTitle(core.state.windows[id]), COPY_TOO_LARGE)
      else if (outcome.kind === 'refused') refusedNotice(core, id, SELECT_IT_YOURSELF)
      else core.counters.copiesDropped++
    },
  })
}
