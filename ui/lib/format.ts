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

const dateTime = new Intl.DateTimeFormat(undefined, {
  year: 'numeric',
  month: 'short',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
})

/** Unix seconds as a local date and time; "—" when there is no time. */
export function formatUnixTime(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || seconds === 0) return '—'
  const date = new Date(seconds * 1000)
  if (Number.isNaN(date.getTime())) return '—'
  return dateTime.format(date)
}

/** A text cut to `limit` characters by taking out its middle. */
export function shortenMiddle(text: string, limit: number): string {
  const characters = Array.from(text)
  if (characters.length <= limit) return text
  const head = Math.ceil((limit - 1) / 2)
  const tail = Math.floor((limit - 1) / 2)
  return `${characters.slice(0, head).join('')}…${tail > 0 ? characters.slice(-tail).join('') : ''}`
}
