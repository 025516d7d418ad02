// Where a window stands in closing, and the one place that changes it: each
// phase's private fields (the attempt, the question, the stayed timer) and the
// reactive ones the window draws from (closing, closeAsk) move together.
import type { CloseAttempt, CloseQuestion, Core, WindowPrivate } from './core'
import type { DeskWindowRecord } from './types'

export type ClosePhase = 'idle' | 'closing' | 'asking' | 'stayed'

export type CloseEntry =
  | { phase: 'idle' }
  | { phase: 'closing'; kind: CloseAttempt['kind'] }
  | { phase: 'asking'; question: CloseQuestion }
  | { phase: 'stayed'; ms: number }

/**
 * Where each phase may go. A window already closing isn't closed again; its
 * attempt ends by giving up, by the desktop being reopened, or by the app's answer.
 * Asking again while asking is the app's "it asks its user" to a question sent.
 */
export const CLOSE_MOVES: Readonly<Record<ClosePhase, readonly ClosePhase[]>> = {
  idle: ['idle', 'closing', 'asking', 'stayed'],
  closing: ['idle', 'asking', 'stayed'],
  asking: ['idle', 'closing', 'asking', 'stayed'],
  stayed: ['idle', 'closing', 'asking', 'stayed'],
}

export function closePhase(record: DeskWindowRecord): ClosePhase {
  return record.closing ? 'closing' : (record.closeAsk ?? 'idle')
}

/** Whether the window may move to `to`; a forced end is only undone by giving up or reopening the desktop. */
export function mayMoveClose(record: DeskWindowRecord, p: WindowPrivate, to: ClosePhase): boolean {
  const from = closePhase(record)
  if (!CLOSE_MOVES[from].includes(to)) return false
  return !(from === 'closing' && p.close?.kind === 'end' && to !== 'idle')
}

function leave(core: Core, p: WindowPrivate, keep: CloseQuestion | null): void {
  if (p.close) core.cancel(p.close.timer, p)
  if (p.question && p.question !== keep) core.cancel(p.question.timer, p)
  p.close = null
  p.question = null
  p.stayedTimer = core.cancel(p.stayedTimer, p)
}

/** Moves the window's closing to `to`, returning false (and changing nothing) when the move isn't allowed. */
export function moveClose(core: Core, record: DeskWindowRecord, p: WindowPrivate, to: CloseEntry): boolean {
  if (!mayMoveClose(record, p, to.phase)) return false
  leave(core, p, to.phase === 'asking' ? to.question : null)
  record.closing = to.phase === 'closing'
  record.closeAsk = to.phase === 'asking' || to.phase === 'stayed' ? to.phase : null
  switch (to.phase) {
    case 'closing':
      p.close = { kind: to.kind, count: 0, timer: null }
      break
    case 'asking':
      p.question = to.question
      break
    case 'stayed':
      p.stayedTimer = core.after(
        to.ms,
        () => {
          p.stayedTimer = null
          if (closePhase(record) === 'stayed') moveClose(core, record, p, { phase: 'idle' })
        },
        p,
      )
      break
  }
  return true
}

/** Drops a window's closing where it has no record any more (the desktop's window 0 keeps a private one). */
export function forgetClose(core: Core, p: WindowPrivate, record: DeskWindowRecord | undefined): void {
  if (record) {
    moveClose(core, record, p, { phase: 'idle' })
    return
  }
  leave(core, p, null)
}
