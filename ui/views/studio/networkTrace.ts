// Geometry, layer kinds and colour ramps of the live layer view, as pure code.

export type Mixer = 'attention' | 'linear' | 'remote' | 'other'

export interface LayerKind {
  mixer: Mixer
  experts: boolean
}

export function layerKind(kinds: readonly string[] | undefined, i: number): LayerKind {
  const parts = String(kinds?.[i] ?? '').toLowerCase().trim().split('+').map((p) => p.trim())
  const first = parts[0] ?? ''
  const experts = first === 'moe' || parts.slice(1).includes('moe')
  let mixer: Mixer = 'other'
  if (first === 'attention' || first === 'attn' || first === 'full_attention') mixer = 'attention'
  else if (first === 'linear' || first === 'linear_attention' || first === 'recurrent') mixer = 'linear'
  else if (first === 'remote') mixer = 'remote'
  return { mixer, experts }
}

export function layerCount(info: { layers?: number; layer_kinds?: string[] } | null | undefined): number {
  const kinds = info?.layer_kinds ?? []
  if (kinds.length) return kinds.length
  return Math.max(0, Math.floor(info?.layers ?? 0))
}

export interface Box {
  x: number
  y: number
  width: number
  height: number
}

export function traceLayout(width: number, height: number, columns: number) {
  const box = Math.min(88, Math.max(40, 0.12 * width))
  const input: Box = { x: 8, y: 8, width: box, height: height - 16 }
  const output: Box = { x: width - 8 - box, y: 8, width: box, height: height - 16 }
  const from = input.x + input.width + 14
  const to = output.x - 14
  const slot = columns > 0 ? (to - from) / columns : 0
  const bar = Math.max(1, slot * 0.75)
  const bars: Box[] = []
  for (let i = 0; i < columns; i++) {
    bars.push({ x: from + slot * i + (slot - bar) / 2, y: 8, width: bar, height: height - 16 })
  }
  return { input, output, bars, from, to }
}

/** Each layer's change against the largest it had over the last `depth` tokens. */
export function rollingLayerScale(layers: number, depth = 48) {
  let rows: Float64Array[] = []
  return {
    push(deltas: readonly number[]): Float64Array {
      const row = new Float64Array(layers)
      for (let i = 0; i < layers; i++) {
        const v = deltas[i]
        row[i] = Number.isFinite(v) && v > 0 ? v : 0
      }
      rows.push(row)
      if (rows.length > depth) rows = rows.slice(rows.length - depth)
      const out = new Float64Array(layers)
      for (let i = 0; i < layers; i++) {
        let top = 0
        for (const r of rows) if (r[i] > top) top = r[i]
        out[i] = top > 0 ? row[i] / top : 0
      }
      return out
    },
    reset() {
      rows = []
    },
  }
}

export type Rgb = [number, number, number]

export function parseColour(text: string | undefined, fallback: Rgb): Rgb {
  const value = (text ?? '').trim()
  let m = /^#([0-9a-f]{3})$/i.exec(value)
  if (m) return [...m[1]].map((c) => parseInt(c + c, 16)) as Rgb
  m = /^#([0-9a-f]{6})$/i.exec(value)
  if (m) return [0, 2, 4].map((i) => parseInt(m![1].slice(i, i + 2), 16)) as Rgb
  m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/i.exec(value)
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3])]
  return fallback
}

/** 64 colours from the panel (0) through the accent (0.55) to the ink (1). */
export function colourRamp(panel: Rgb, accent: Rgb, ink: Rgb): string[] {
  const mix = (a: Rgb, b: Rgb, t: number) => a.map((v, i) => Math.round(v + (b[i] - v) * t)) as Rgb
  const ramp: string[] = []
  for (let i = 0; i < 64; i++) {
    const v = i / 63
    const [r, g, b] = v <= 0.55 ? mix(panel, accent, v / 0.55) : mix(accent, ink, (v - 0.55) / 0.45)
    ramp.push(`rgb(${r}, ${g}, ${b})`)
  }
  return ramp
}

export function rampIndex(v: number): number {
  const clamped = Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0
  return Math.round(clamped * 63)
}
