// The arithmetic of the figure components, kept apart from their markup.
import type { YFillTone } from './tones'

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value))

export interface MeterRange {
  value: number
  min: number
  max: number
  low?: number
  high?: number
  optimum?: number
}

/** The filled share of a meter in percent, 0 to 100; a zero span counts as 1. */
export function meterFraction({ value, min, max }: MeterRange): number {
  const span = max - min || 1
  return clamp(((value - min) / span) * 100, 0, 100)
}

/** A meter's tone: how good its value is against its low, high and optimum. */
export function meterTone({ value, min, max, low, high, optimum }: MeterRange): YFillTone {
  if (low === undefined && high === undefined) return 'accent'
  const lo = low ?? min
  const hi = high ?? max
  if (optimum === undefined || (optimum >= lo && optimum <= hi)) return value >= lo && value <= hi ? 'ok' : 'warn'
  if (optimum < lo) return value <= lo ? 'ok' : value <= hi ? 'warn' : 'alert'
  return value >= hi ? 'ok' : value >= lo ? 'warn' : 'alert'
}

export interface GaugeThreshold {
  from: number
  color?: string
  state?: 'ok' | 'active' | 'warn' | 'alert' | 'off'
}

export function gaugeFraction(value: number, min: number, max: number): number {
  if (max <= min) return 0
  return clamp(((value - min) / (max - min)) * 100, 0, 100)
}

/** The threshold in force: the one with the largest `from` not above the value. */
export function activeThreshold(thresholds: readonly GaugeThreshold[], value: number): GaugeThreshold | null {
  let found: GaugeThreshold | null = null
  for (const threshold of thresholds) {
    if (threshold.from <= value && (found === null || threshold.from > found.from)) found = threshold
  }
  return found
}

/** A progress bar's fill in percent, or null while the amount is open. */
export function progressFraction(value: number | null | undefined, max: number): number | null {
  if (value === null || value === undefined) return null
  return clamp((value / (max || 1)) * 100, 0, 100)
}

export interface SparkPoint {
  x: number
  y: number
}

/** Points of a sparkline in its 100 by 32 box. */
export function sparklinePoints(values: readonly number[], min?: number, max?: number): SparkPoint[] {
  if (values.length === 0) return []
  const lo = min ?? Math.min(...values)
  const range = (max ?? Math.max(...values)) - lo || 1
  const n = values.length
  return values.map((v, i) => ({
    x: n === 1 ? 50 : (i * 100) / (n - 1),
    y: 3 + (1 - (v - lo) / range) * 26,
  }))
}

export const formatPoint = ({ x, y }: SparkPoint) => `${x.toFixed(2)},${y.toFixed(2)}`

/** How many of five signal bars are lit. */
export function litBars(value: number): number {
  return clamp(Math.round(Number.isFinite(value) ? value : 0), 0, 5)
}

/** Up to two initials of a name, upper-cased. */
export function initialsOf(name: string | undefined | null): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean)
  if (words.length === 0) return ''
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase()
  const first = Array.from(words[0])[0]
  const last = Array.from(words[words.length - 1])[0]
  return `${first}${last}`.toUpperCase()
}

/** An aspect ratio from a number or a text "A/B", "A:B" or "A"; null when it makes none. */
export function parseAspectRatio(value: number | string | undefined | null): number | null {
  if (typeof value === 'number') return Number.isFinite(value) && value > 0 ? value : null
  if (typeof value !== 'string') return null
  const pair = /^\s*(\d+(?:\.\d+)?|\.\d+)\s*[/:]\s*(\d+(?:\.\d+)?|\.\d+)\s*$/.exec(value)
  if (pair) {
    const a = Number(pair[1])
    const b = Number(pair[2])
    return b > 0 && a > 0 ? a / b : null
  }
  const single = /^\s*(\d+(?:\.\d+)?|\.\d+)\s*$/.exec(value)
  if (single) {
    const n = Number(single[1])
    return n > 0 ? n : null
  }
  return null
}
