// Thread rows, day dividers and the texts of the stream components, as pure
// functions.

export type YThreadKey = string | number
export type YThreadItemKey<Item> = string | ((item: Item, index: number) => YThreadKey | null | undefined)
export type YThreadItemTime<Item> = string | ((item: Item) => unknown)

/** A date value, or a text or number read as one; anything else is no time. */
export function readDate(value: unknown): Date | null {
  let date: Date
  if (value instanceof Date) date = value
  else if (typeof value === 'number' || (typeof value === 'string' && value.trim() !== '')) date = new Date(value)
  else return null
  return Number.isNaN(date.getTime()) ? null : date
}

function field(item: unknown, name: string): unknown {
  return typeof item === 'object' && item !== null ? (item as Record<string, unknown>)[name] : undefined
}

/** The item's key: a text or number from `itemKey`, else its index. */
export function itemKeyOf<Item>(item: Item, index: number, itemKey: YThreadItemKey<Item>): YThreadKey {
  const key = typeof itemKey === 'function' ? itemKey(item, index) : field(item, itemKey)
  return typeof key === 'string' || typeof key === 'number' ? key : index
}

export function itemTimeOf<Item>(item: Item, itemTime: YThreadItemTime<Item>): Date | null {
  return readDate(typeof itemTime === 'function' ? itemTime(item) : field(item, itemTime))
}

const dayNumber = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime()

export function sameLocalDay(a: Date, b: Date): boolean {
  return dayNumber(a) === dayNumber(b)
}

export interface ThreadRow<Item> {
  item: Item
  index: number
  key: YThreadKey
  /** The item opens a day: its divider's date. */
  day: Date | null
}

/**
 * Rows with their day openings: a timed item opens a day when its local
 * calendar day differs from the last timed item's before it (the first timed
 * item always does); items without a time neither open nor break a day.
 */
export function threadRows<Item>(
  items: readonly Item[],
  itemKey: YThreadItemKey<Item>,
  itemTime: YThreadItemTime<Item>,
): ThreadRow<Item>[] {
  let lastTime: Date | null = null
  return items.map((item, index) => {
    const time = itemTimeOf(item, itemTime)
    const opens = time !== null && (lastTime === null || !sameLocalDay(time, lastTime))
    if (time) lastTime = time
    return { item, index, key: itemKeyOf(item, index, itemKey), day: opens ? time : null }
  })
}

// Made once per form and locale: building a formatter costs far more than
// using one, and a thread would pay it for every message and day.
const formats = new Map<string, Intl.DateTimeFormat>()
const DATE_FORMS = {
  day: { weekday: 'long', month: 'short', day: 'numeric' },
  dayOfYear: { weekday: 'long', month: 'short', day: 'numeric', year: 'numeric' },
  stamp: { dateStyle: 'medium', timeStyle: 'short' },
} satisfies Record<string, Intl.DateTimeFormatOptions>

function dateFormat(form: keyof typeof DATE_FORMS, locale: string): Intl.DateTimeFormat {
  const key = `${form} ${locale}`
  let format = formats.get(key)
  if (!format) {
    format = new Intl.DateTimeFormat(locale, DATE_FORMS[form])
    formats.set(key, format)
  }
  return format
}

/** "Today", "Yesterday", else the date in the given locale, with the year when not this year's. */
export function defaultDayLabel(date: Date, now: Date, locale: string): string {
  if (sameLocalDay(date, now)) return 'Today'
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1)
  if (sameLocalDay(date, yesterday)) return 'Yesterday'
  return dateFormat(date.getFullYear() === now.getFullYear() ? 'day' : 'dayOfYear', locale).format(date)
}

/** A message's full date and time in the given locale, as its time's tooltip shows it. */
export function messageStamp(date: Date, locale: string): string {
  return dateFormat('stamp', locale).format(date)
}

export function newMessagesText(count: number): string {
  return count === 1 ? '1 new message' : `${count} new messages`
}

const two = (n: number) => String(n).padStart(2, '0')

/** Hours and minutes in local time: "09:05". */
export function clockTime(date: Date): string {
  return `${two(date.getHours())}:${two(date.getMinutes())}`
}

export type YLogStampMode = 'off' | 'time' | 'datetime'

/** "09:05:03", or "2025-04-01 09:05:03" for "datetime"; empty without a readable stamp. */
export function logStamp(ts: unknown, mode: YLogStampMode): string {
  const date = mode === 'off' ? null : readDate(ts)
  if (!date) return ''
  const time = `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`
  if (mode !== 'datetime') return time
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${time}`
}

export function newLinesText(lines: readonly { text: string }[]): string {
  const last = lines[lines.length - 1]?.text ?? ''
  return lines.length === 1 ? `1 new line: ${last}` : `${lines.length} new lines, last: ${last}`
}

/**
 * The lines added at the end since the last look: everything after the
 * previous last line when that same line is still there (a capped buffer
 * may drop lines in front), else as many lines as the list grew by (a caller
 * may build new line records on every change).
 */
export function addedLines<Line>(lines: readonly Line[], previousLast: Line | undefined, previousCount: number): Line[] {
  const at = previousLast === undefined ? -1 : lines.lastIndexOf(previousLast)
  if (at !== -1) return lines.slice(at + 1)
  const grown = lines.length - previousCount
  return grown > 0 ? lines.slice(-grown) : []
}
