// The line chart's geometry as pure functions: thinning to the width, scales,
// nice ticks and the paths of the lines.

export type ChartTone = 'accent' | 'ok' | 'warn' | 'alert' | 'active' | 'faint'
export type Point = readonly [number, number]

export interface ChartSeries {
  id: string
  label: string
  points: readonly Point[]
  tone: ChartTone
  dots?: boolean
}

export const MARGIN = { left: 46, right: 10, top: 8, bottom: 20 } as const

const finite = (v: number) => Number.isFinite(v)

/** About one point per pixel column, keeping each bucket's lowest and highest point. */
export function thinSeries(points: readonly Point[], width: number): Point[] {
  const m = Math.max(32, Math.floor(width))
  const length = points.length
  if (length <= m || m < 4) return [...points]
  const buckets = Math.floor(m / 2)
  const kept: Point[] = []
  for (let t = 0; t < buckets; t++) {
    const from = Math.floor((t * length) / buckets)
    const to = Math.min(length, Math.floor(((t + 1) * length) / buckets))
    let low = -1
    let high = -1
    for (let i = from; i < to; i++) {
      const y = points[i][1]
      if (!finite(y)) continue
      if (low < 0 || y < points[low][1]) low = i
      if (high < 0 || y > points[high][1]) high = i
    }
    if (low < 0) continue
    if (low === high) kept.push(points[low])
    else if (low < high) kept.push(points[low], points[high])
    else kept.push(points[high], points[low])
  }
  const last = points[length - 1]
  if (kept.length && kept[kept.length - 1] !== last && finite(last[1])) kept.push(last)
  return kept
}

export function extent(values: Iterable<number>): [number, number] | null {
  let lo = Infinity
  let hi = -Infinity
  for (const v of values) {
    if (!finite(v)) continue
    if (v < lo) lo = v
    if (v > hi) hi = v
  }
  return lo <= hi ? [lo, hi] : null
}

/** The y extent with room above and below. */
export function padExtent([lo, hi]: [number, number]): [number, number] {
  const span = hi - lo
  const pad = span > 0 ? span * 0.08 : Math.abs(lo) * 0.08 || 1
  return [lo - pad, hi + pad]
}

export function linearScale(domain: [number, number], range: [number, number]) {
  const [d0, d1] = domain
  const [r0, r1] = range
  if (d1 === d0) return () => (r0 + r1) / 2
  return (v: number) => r0 + ((v - d0) / (d1 - d0)) * (r1 - r0)
}

const round12 = (v: number) => Number(v.toPrecision(12))

export function niceTicks(lo: number, hi: number, count: number): number[] {
  if (!finite(lo) || !finite(hi)) return []
  if (hi === lo) return [lo]
  const raw = (hi - lo) / count
  const p = 10 ** Math.floor(Math.log10(raw))
  const f = raw / p
  const step = p * (f >= 7.07 ? 10 : f >= 3.16 ? 5 : f >= 1.41 ? 2 : 1)
  const tolerance = step * 1e-9
  const ticks: number[] = []
  for (let v = Math.ceil((lo - tolerance) / step) * step; v <= hi + tolerance; v += step) ticks.push(round12(v))
  return ticks
}

const fixed1 = (v: number) => Math.round(v * 10) / 10

/** The strokes of a line: a gap (a non-finite value) ends one and the next finite point starts another. */
export function linePath(points: readonly Point[], x: (v: number) => number, y: (v: number) => number): string {
  let path = ''
  let drawing = false
  for (const [px, py] of points) {
    if (!finite(px) || !finite(py)) {
      drawing = false
      continue
    }
    path += `${drawing ? 'L' : 'M'}${fixed1(x(px))} ${fixed1(y(py))}`
    drawing = true
  }
  return path
}

/** The last finite value of a series, unthinned. */
export function lastValue(points: readonly Point[]): number | null {
  for (let i = points.length - 1; i >= 0; i--) if (finite(points[i][1])) return points[i][1]
  return null
}
