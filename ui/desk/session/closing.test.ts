import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { closePhase, forgetClose, moveClose, type CloseEntry, type ClosePhase } from './closing'
import { blankWindowRecord, newWindowPrivate, type Core, type WindowPrivate } from './core'
import type { DeskWindowRecord } from './types'

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000 })
})
afterEach(() => {
  vi.useRealTimers()
})

const STAYED = 10_000

function windowIn(phase: ClosePhase | 'ending') {
  const core = {
    after(ms: number, run: () => void, owner?: WindowPrivate) {
      const timer = setTimeout(() => {
        owner?.timers.delete(timer)
        run()
      }, ms)
      owner?.timers.add(timer)
      return timer
    },
    cancel(timer: ReturnType<typeof setTimeout> | null, owner?: WindowPrivate) {
      if (timer !== null) {
        clearTimeout(timer)
        owner?.timers.delete(timer)
      }
      return null
    },
  } as unknown as Core
  const record: DeskWindowRecord = blankWindowRecord(1, 'ui', 1, 1)
  const p = newWindowPrivate(1)
  const to = (entry: CloseEntry) => moveClose(core, record, p, entry)
  if (phase === 'ending') to({ phase: 'closing', kind: 'end' })
  else if (phase !== 'idle') to(entryFor(phase))
  // Each phase's own timer, as the session starts them, to see it cancelled on leaving.
  if (p.close) p.close.timer = core.after(1, () => {}, p)
  if (p.question) p.question.timer = core.after(1, () => {}, p)
  return { core, record, p, to }
}

function entryFor(phase: ClosePhase): CloseEntry {
  switch (phase) {
    case 'idle':
      return { phase }
    case 'closing':
      return { phase, kind: 'close' }
    case 'asking':
      return { phase, question: { phase: 'sent', at: 1_000, timer: null } }
    case 'stayed':
      return { phase, ms: STAYED }
  }
}

/** Every field closing owns, private and reactive. */
function fields(record: DeskWindowRecord, p: WindowPrivate) {
  return {
    closing: record.closing,
    closeAsk: record.closeAsk,
    close: p.close?.kind ?? null,
    question: p.question?.phase ?? null,
    stayed: p.stayedTimer !== null,
  }
}

const at: Record<ClosePhase, ReturnType<typeof fields>> = {
  idle: { closing: false, closeAsk: null, close: null, question: null, stayed: false },
  closing: { closing: true, closeAsk: null, close: 'close', question: null, stayed: false },
  asking: { closing: false, closeAsk: 'asking', close: null, question: 'sent', stayed: false },
  stayed: { closing: false, closeAsk: 'stayed', close: null, question: null, stayed: true },
}

const phases: ClosePhase[] = ['idle', 'closing', 'asking', 'stayed']
// A window being closed isn't closed again, and a forced end isn't taken back by the app's answer.
const refused = new Set(['closing>closing', 'ending>closing', 'ending>asking', 'ending>stayed'])

describe('closing phases', () => {
  const moves = (['idle', 'closing', 'ending', 'asking', 'stayed'] as const).flatMap((from) => phases.map((to) => [from, to] as const))

  it.each(moves)('%s to %s moves both halves together or changes nothing', (from, to) => {
    const w = windowIn(from)
    const before = fields(w.record, w.p)
    const timersBefore = new Set(w.p.timers)
    const moved = w.to(entryFor(to))
    expect(moved).toBe(!refused.has(`${from}>${to}`))
    if (!moved) {
      expect(fields(w.record, w.p)).toEqual(before)
      expect(w.p.timers).toEqual(timersBefore)
      return
    }
    expect(fields(w.record, w.p)).toEqual(at[to])
    expect(closePhase(w.record)).toBe(to)
    // Nothing of the phase left behind is still running.
    const own = [w.p.close?.timer, w.p.question?.timer, w.p.stayedTimer].filter((t) => t != null)
    expect([...w.p.timers]).toEqual(own)
  })

  it('keeps the question asked when the app answers that it asks its user', () => {
    const w = windowIn('asking')
    const question = w.p.question!
    question.timer = w.core.cancel(question.timer, w.p)
    question.phase = 'answered'
    expect(w.to({ phase: 'asking', question })).toBe(true)
    expect(w.p.question).toBe(question)
  })

  it('lets "stayed" lapse to idle, unless the window has moved on', () => {
    const lapsed = windowIn('stayed')
    vi.advanceTimersByTime(STAYED - 1)
    expect(closePhase(lapsed.record)).toBe('stayed')
    vi.advanceTimersByTime(1)
    expect(fields(lapsed.record, lapsed.p)).toEqual(at.idle)

    const asked = windowIn('stayed')
    asked.to(entryFor('asking'))
    vi.advanceTimersByTime(STAYED)
    expect(closePhase(asked.record)).toBe('asking')

    const again = windowIn('stayed')
    vi.advanceTimersByTime(STAYED - 1)
    again.to(entryFor('stayed'))
    vi.advanceTimersByTime(STAYED - 1)
    expect(closePhase(again.record)).toBe('stayed')
  })

  it('forgets any closing when the desktop is reopened, with or without a record', () => {
    for (const from of ['closing', 'ending', 'asking', 'stayed'] as const) {
      const w = windowIn(from)
      forgetClose(w.core, w.p, w.record)
      expect(fields(w.record, w.p)).toEqual(at.idle)
      expect(w.p.timers.size).toBe(0)
    }
    const bare = windowIn('asking')
    forgetClose(bare.core, bare.p, undefined)
    expect([bare.p.question, bare.p.timers.size]).toEqual([null, 0])
  })
})
