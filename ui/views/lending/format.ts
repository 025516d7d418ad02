// The byte, rate and duration words of the lending cards. The cards mix binary
// and decimal units on purpose (memory in GiB, downloads in GB of 10^9, storage
// and machine memory in MB of 2^20); each function names the unit it divides by.

export const KIB = 1024
export const MIB = 1_048_576
export const GIB = 1_073_741_824
export const GB = 1_000_000_000

const finite = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

/** A number whole when it is whole, else with one decimal and a trailing ".0" dropped. */
export function wholeOrTenths(value: number): string {
  if (Number.isInteger(value)) return String(value)
  return String(Math.round(value * 10) / 10)
}

/** Bytes as GiB of 2^30 with one decimal: "7.5 GiB". */
export function formatGiB(bytes: number): string {
  return `${(Math.round((finite(bytes) / GIB) * 10) / 10).toFixed(1)} GiB`
}

/** Bytes as whole MiB of 2^20, written "MB" as the hosting card shows them. */
export function formatMiBAsMB(bytes: number): string {
  return `${Math.round(finite(bytes) / MIB)} MB`
}

/** Bytes in decimal units (10^9, 10^6, 10^3): "5 GB", "1.5 MB", "12 bytes". */
export function formatDecimalBytes(bytes: number): string {
  const n = finite(bytes)
  if (n >= GB) return `${wholeOrTenths(n / GB)} GB`
  if (n >= 1_000_000) return `${wholeOrTenths(n / 1_000_000)} MB`
  if (n >= 1000) return `${wholeOrTenths(n / 1000)} KB`
  return `${wholeOrTenths(n)} bytes`
}

/** A whole number of decimal gigabytes (10^9 bytes) as a slider reads it: "40 GB", "none" for 0. */
export function formatWholeGB(gigabytes: number): string {
  return gigabytes === 0 ? 'none' : `${gigabytes} GB`
}

/** A screen speed in KiB a second: "896 KB/s", "1.5 MB/s" (1024 KB to the MB). */
export function formatScreenSpeedKiB(kibPerSecond: number): string {
  const n = finite(kibPerSecond)
  return n < KIB ? `${wholeOrTenths(n)} KB/s` : `${wholeOrTenths(n / KIB)} MB/s`
}

/** Graphics card memory in binary units, written "GB"/"MB": "1.5 GB", "None", "Less than 1 MB". */
export function formatCardMemoryBinary(bytes: number): string {
  const n = finite(bytes)
  if (n >= GIB) return `${wholeOrTenths(n / GIB)} GB`
  if (n >= MIB) return `${Math.round(n / MIB)} MB`
  if (n === 0) return 'None'
  return 'Less than 1 MB'
}

/** A hosted service's storage in binary units: "512 B", "2.0 KB", "1.5 MB". */
export function formatServiceStorageBinary(bytes: number): string {
  const n = finite(bytes)
  if (n < KIB) return `${n} B`
  if (n < MIB) return `${(n / KIB).toFixed(1)} KB`
  return `${(n / MIB).toFixed(1)} MB`
}

/** An idle time in minutes: "1 minute", "4 hours", "1 day". */
export function formatIdleMinutes(minutes: number): string {
  const n = finite(minutes)
  if (n >= 1440) {
    const days = Math.round(n / 1440)
    return days === 1 ? '1 day' : `${days} days`
  }
  if (n >= 60) {
    const hours = Math.round(n / 60)
    return hours === 1 ? '1 hour' : `${hours} hours`
  }
  return n === 1 ? '1 minute' : `${n} minutes`
}

/** A timer period in seconds: "every second", "every 5 seconds". */
export function formatTimerSeconds(seconds: number): string {
  return seconds === 1 ? 'every second' : `every ${seconds} seconds`
}

/** Seconds until a reset: "1 h 1 min", "2 h", "1 min" (never less than a minute). */
export function formatResetInSeconds(seconds: number): string {
  const n = finite(seconds)
  if (n >= 3600) {
    const hours = Math.floor(n / 3600)
    const minutes = Math.floor((n % 3600) / 60)
    return minutes === 0 ? `${hours} h` : `${hours} h ${minutes} min`
  }
  return `${Math.max(1, Math.ceil(n / 60))} min`
}

/** When a kept model was last used, from Unix seconds: "never used", "used 1h ago", "used 3d ago". */
export function formatLastUsedSeconds(unixSeconds: number | null | undefined, nowMs: number = Date.now()): string {
  const at = finite(unixSeconds)
  if (at === 0) return 'never used'
  const ageSeconds = nowMs / 1000 - at
  if (ageSeconds < 3600) return 'used just now'
  if (ageSeconds < 86_400) return `used ${Math.floor(ageSeconds / 3600)}h ago`
  return `used ${Math.floor(ageSeconds / 86_400)}d ago`
}

/** "one job" / "2 jobs" style plural of a count's noun. */
export function plural(count: number, one: string, many: string = `${one}s`): string {
  return count === 1 ? one : many
}

/** The first 12 characters of a digest, for a model without a name. */
export const shortDigest = (digest: unknown): string => (typeof digest === 'string' ? digest.slice(0, 12) : '')
