// The lab's display formatters. Each gives "—" for a missing or non-finite
// number (and, where noted, for zero or less).

const DASH = '—'
const finite = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x)

export function formatDuration(ms: number | null | undefined): string {
  if (!finite(ms) || ms < 0) return DASH
  if (ms < 1000) return `${Math.round(ms)} ms`
  const s = ms / 1000
  if (s < 10) return `${s.toFixed(1)} s`
  if (s < 60) return `${Math.round(s)} s`
  const total = Math.round(s)
  const hours = Math.floor(total / 3600)
  const minutes = Math.floor((total % 3600) / 60)
  const seconds = total % 60
  if (hours > 0) return minutes ? `${hours} h ${minutes} min` : `${hours} h`
  return seconds ? `${minutes} min ${seconds} s` : `${minutes} min`
}

export function formatEta(ms: number | null | undefined): string {
  if (!finite(ms) || ms <= 0) return DASH
  if (ms < 60_000) return 'under a minute'
  const t = Math.round(ms / 60_000)
  if (t < 60) return `about ${t} min`
  const hours = Math.floor(t / 60)
  const rest = t % 60
  return rest ? `about ${hours} h ${rest} min` : `about ${hours} h`
}

export function formatRate(value: number | null | undefined, unit = 'tok/s'): string {
  if (!finite(value) || value <= 0) return DASH
  return `${value >= 100 ? Math.round(value) : value.toFixed(1)} ${unit}`
}

export function formatPercent(fraction: number | null | undefined): string {
  if (!finite(fraction)) return DASH
  const p = fraction * 100
  return p > 0 && p < 1 ? `${p.toFixed(1)}%` : `${Math.round(p)}%`
}

const grouped = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 })

export function formatCount(n: number | null | undefined): string {
  if (!finite(n)) return DASH
  const abs = Math.abs(n)
  if (abs < 10_000) return grouped.format(Math.round(n))
  if (abs < 1e6) return `${(n / 1e3).toFixed(1)}k`
  if (abs < 1e9) return `${(n / 1e6).toFixed(1)}M`
  return `${(n / 1e9).toFixed(1)}B`
}

const trimZeros = (text: string) => (text.includes('.') ? text.replace(/0+$/, '').replace(/\.$/, '') : text)

export function formatChartNumber(x: number | null | undefined): string {
  if (!finite(x)) return DASH
  if (x === 0) return '0'
  const abs = Math.abs(x)
  if (abs < 0.01) {
    const k = Math.floor(Math.log10(abs))
    const mantissa = x / 10 ** k
    const whole = Math.round(mantissa)
    const text = Math.abs(mantissa - whole) <= 0.05 ? String(whole) : mantissa.toFixed(1)
    return `${text}e${k}`
  }
  if (abs < 10) return trimZeros(x.toFixed(abs < 1 ? 3 : 2))
  if (abs < 1000) return x.toFixed(1).replace(/\.0$/, '')
  return formatCount(x)
}

export function formatByteRate(bytesPerSecond: number | null | undefined): string {
  if (!finite(bytesPerSecond) || bytesPerSecond <= 0) return DASH
  if (bytesPerSecond >= 1e9) return `${(bytesPerSecond / 1e9).toFixed(1)} GB/s`
  if (bytesPerSecond >= 1e6) return `${(bytesPerSecond / 1e6).toFixed(1)} MB/s`
  if (bytesPerSecond >= 1e3) return `${Math.round(bytesPerSecond / 1e3)} KB/s`
  return `${Math.round(bytesPerSecond)} B/s`
}

// Made once: the engine builds a new formatter for each `toLocale…String`
// call, some milliseconds each, which a list of stamps pays per row.
let stampFormats: { time: Intl.DateTimeFormat; date: Intl.DateTimeFormat } | null = null

export function formatStamp(ms: number | null | undefined, now: number = Date.now()): string {
  if (!finite(ms) || ms === 0) return DASH
  const stamp = new Date(ms)
  const today = new Date(now)
  const sameDay =
    stamp.getFullYear() === today.getFullYear() &&
    stamp.getMonth() === today.getMonth() &&
    stamp.getDate() === today.getDate()
  stampFormats ??= {
    time: new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit' }),
    date: new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', year: 'numeric' }),
  }
  return (sameDay ? stampFormats.time : stampFormats.date).format(stamp)
}

/** Sizes in binary units (1 GB = 1024^3 bytes), as the lab's model lists show them. */
export function formatGigabytes(bytes: number | null | undefined): string {
  if (!finite(bytes) || bytes <= 0) return DASH
  const gib = bytes / 1024 ** 3
  if (gib >= 10) return `${Math.round(gib)} GB`
  if (gib >= 1) return `${gib.toFixed(1)} GB`
  return `${Math.max(1, Math.round(bytes / 1024 ** 2))} MB`
}
