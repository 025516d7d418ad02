// What the Activity page derives from the audit records: time windows, filters,
// the strip line, the outcome and the reason cells.
import { shortenMiddle } from '@/lib/format'
import type { AuditRecord } from './activityStore'

export type TimeFilter = 'today' | 'week' | null

/** Local midnight of the given moment, in seconds. */
export function midnight(now: Date): number {
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate())
  return day.getTime() / 1000
}

/** Local midnight of this week's Monday, in seconds. */
export function mondayMidnight(now: Date): number {
  const daysSinceMonday = (now.getDay() + 6) % 7
  const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysSinceMonday)
  return monday.getTime() / 1000
}

export function filterRecords(
  records: readonly AuditRecord[],
  time: TimeFilter,
  outcomes: readonly string[],
  now: Date,
): AuditRecord[] {
  const since = time === 'today' ? midnight(now) : time === 'week' ? mondayMidnight(now) : null
  return records.filter(
    (record) =>
      (since === null || record.recorded_at_unix >= since) &&
      (outcomes.length === 0 || outcomes.includes(record.outcome)),
  )
}

export function stripLine(records: readonly AuditRecord[], now: Date): string {
  const today = filterRecords(records, 'today', [], now)
  const denied = today.filter((record) => record.outcome === 'denied').length
  return `${today.length} ${today.length === 1 ? 'request' : 'requests'} today · ${denied} denied`
}

export const REASON_LIMIT = 40

/** Why a request did not succeed, cut to fit; nothing for one that did. */
export function reasonCell(record: AuditRecord): { text: string; title: string } | null {
  if (record.outcome === 'ok' || typeof record.reason_code !== 'string' || record.reason_code === '') return null
  return { text: shortenMiddle(record.reason_code, REASON_LIMIT), title: record.reason_code }
}

export type OutcomeLight = 'ok' | 'off' | 'alert' | 'warn'
const OUTCOMES: Record<string, { word: string; light: OutcomeLight }> = {
  ok: { word: 'Done', light: 'ok' },
  denied: { word: 'Denied', light: 'off' },
  failed: { word: 'Failed', light: 'alert' },
  timed_out: { word: 'Timed out', light: 'warn' },
  cancelled: { word: 'Canceled', light: 'off' },
}

/** The outcome's word and light; an outcome this page does not know reads as sent, unlit. */
export function outcomeCell(outcome: string): { word: string; light: OutcomeLight } {
  return Object.hasOwn(OUTCOMES, outcome) ? OUTCOMES[outcome] : { word: outcome, light: 'off' }
}
