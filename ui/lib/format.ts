/**
 * A byte count in decimal units. Rounding works on the quotient by a power of
 * ten (an exact division) rather than on a binary fraction, so halves round up
 * as written: 1,450,000,000 bytes is "1.5 GB".
 */
export function formatBytes(bytes: number): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes <= 0) return '0 GB'
  const gigabytes = bytes / 1e9
  if (gigabytes >= 10) return `${Math.round(gigabytes)} GB`
  if (gigabytes >= 1) {
    const tenths = Math.round(bytes / 1e8)
    return `${Math.floor(tenths / 10)}.${tenths % 10} GB`
  }
  const megabytes = bytes / 1e6
  if (megabytes >= 1) return `${Math.round(megabytes)} MB`
  return `${Math.max(1, Math.round(bytes / 1e3))} KB`
}

// Made with the first date shown: the engine loads its calendar and pattern
// data then, which a start without dates need not pay for.
let dateTime: Intl.DateTimeFormat | null = null

/** Unix seconds as a local date and time; "—" when there is no time. */
export function formatUnixTime(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || seconds === 0) return '—'
  const date = new Date(seconds * 1000)
  if (Number.isNaN(date.getTime())) return '—'
  dateTime ??= new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'short', day: '2-digit', hour: '2-digit', minute: '2-digit' })
  return dateTime.format(date)
}

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff

/**
 * A text no longer than `limit` as it is; else its start and end around "…",
 * the start taking the odd unit, without splitting a character.
 */
export function shortenMiddle(text: string, limit: number): string {
  if (text.length <= limit) return text
  let head = Math.ceil((limit - 1) / 2)
  let tail = text.length - Math.floor((limit - 1) / 2)
  if (head > 0 && isHigh(text.charCodeAt(head - 1))) head -= 1
  if (tail < text.length && isLow(text.charCodeAt(tail))) tail += 1
  return `${text.slice(0, head)}…${text.slice(tail)}`
}
