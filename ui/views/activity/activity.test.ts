import { describe, expect, it } from 'vitest'
import { filterRecords, mondayMidnight, outcomeCell, reasonCell, stripLine } from './activity'
import type { AuditRecord } from './activityStore'

const at = (text: string) => new Date(text).getTime() / 1000
const record = (seq: number, when: string, outcome = 'ok', reason_code = ''): AuditRecord => ({
  seq, recorded_at_unix: at(when), capability: 'fs.read', prompted_user: false, outcome, reason_code,
})

// Local times: a Monday and the days around it.
const MONDAY_NOON = new Date(2026, 11, 14, 12, 0)
const records = [
  record(1, '2026-12-14T00:00:00', 'ok'),
  record(2, '2026-12-13T23:59:59', 'denied'),
  record(3, '2026-12-14T09:30:00', 'denied'),
  record(4, '2026-12-10T10:00:00', 'timed_out'),
]

describe('activity filters', () => {
  it.each([
    [null, [], [1, 2, 3, 4]],
    ['today', [], [1, 3]],
    // On a Monday the week starts at that day's midnight.
    ['week', [], [1, 3]],
    [null, ['denied'], [2, 3]],
    [null, ['denied', 'timed_out'], [2, 3, 4]],
    ['today', ['denied'], [3]],
  ] as const)('time %s and outcomes %j keep %j', (time, outcomes, kept) => {
    expect(filterRecords(records, time, outcomes, MONDAY_NOON).map((r) => r.seq)).toEqual(kept)
  })

  it('starts the week on the last Monday', () => {
    expect(mondayMidnight(new Date(2026, 11, 20, 23, 0))).toBe(new Date(2026, 11, 14).getTime() / 1000)
    expect(mondayMidnight(new Date(2026, 11, 14, 0, 0))).toBe(new Date(2026, 11, 14).getTime() / 1000)
  })

  it('counts today\'s requests and denials for the strip', () => {
    expect(stripLine(records, MONDAY_NOON)).toBe('2 requests today · 1 denied')
    expect(stripLine([records[0]], MONDAY_NOON)).toBe('1 request today · 0 denied')
    expect(stripLine([], MONDAY_NOON)).toBe('0 requests today · 0 denied')
  })
})

describe('reason cell', () => {
  const long = 'policy_' + 'x'.repeat(40) + '_denied_by_grant'
  it.each([
    ['ok', 'stale_reason', null],
    ['denied', '', null],
    ['denied', 'no_grant', { text: 'no_grant', title: 'no_grant' }],
    ['failed', long, { text: `${long.slice(0, 20)}…${long.slice(-19)}`, title: long }],
  ])('outcome %s with reason %s', (outcome, reason, cell) => {
    expect(reasonCell(record(9, '2026-12-14T10:00:00', outcome, reason))).toEqual(cell)
  })
})

describe('outcome cell', () => {
  it.each([
    ['ok', 'Done', 'ok'],
    ['timed_out', 'Timed out', 'warn'],
    ['cancelled', 'Canceled', 'off'],
    // Names an object already has are outcomes this page does not know.
    ['constructor', 'constructor', 'off'],
    ['__proto__', '__proto__', 'off'],
    ['paused', 'paused', 'off'],
  ])('%s reads "%s" with the %s light', (outcome, word, light) => {
    expect(outcomeCell(outcome)).toEqual({ word, light })
  })
})
