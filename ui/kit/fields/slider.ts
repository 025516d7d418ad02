/** The thumbs' values: one thumb at `min` with no value, one per entry of a list. */
export function sliderValues(model: number | number[] | undefined, min: number): number[] {
  if (model === undefined || model === null) return [min]
  return Array.isArray(model) ? [...model] : [model]
}

/**
 * The accessible name of thumb `index` of `count`: a list names each thumb
 * by its own entry; a text names a lone thumb, and with two or more thumbs
 * "{label} — minimum" for the first and "{label} — maximum" for the others.
 */
export function sliderThumbName(label: string | string[] | undefined, index: number, count: number): string | undefined {
  if (Array.isArray(label)) return label[index]
  if (!label) return undefined
  if (count < 2) return label
  return `${label} — ${index === 0 ? 'minimum' : 'maximum'}`
}

/** Where a tick sits along the track, in percent (0 when the range is empty). */
export function tickPercent(tick: number, min: number, max: number): number {
  if (max <= min) return 0
  return ((tick - min) / (max - min)) * 100
}
