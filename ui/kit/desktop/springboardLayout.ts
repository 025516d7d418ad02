/** One placed item of a springboard. */
export interface SpringboardEntry {
  id: string
  /** 0-based position. */
  order: number
  colSpan?: number
  rowSpan?: number
  /** Name in announcements; the id when left out. */
  label?: string
}

export interface SizeStep {
  colSpan: number
  rowSpan: number
}

export const DEFAULT_SIZE_STEPS: readonly SizeStep[] = [
  { colSpan: 1, rowSpan: 2 },
  { colSpan: 2, rowSpan: 2 },
  { colSpan: 2, rowSpan: 4 },
]

export const byOrder = (layout: readonly SpringboardEntry[]) => [...layout].sort((a, b) => a.order - b.order)

const renumber = (sorted: SpringboardEntry[]) => sorted.map((entry, order) => ({ ...entry, order }))

/** The moving item taken out and put at the target's index, orders renumbered from 0; `null` when nothing moves. */
export function reorderLayout(layout: readonly SpringboardEntry[], movingId: string, targetId: string) {
  if (movingId === targetId) return null
  const sorted = byOrder(layout)
  const from = sorted.findIndex((e) => e.id === movingId)
  const to = sorted.findIndex((e) => e.id === targetId)
  if (from < 0 || to < 0) return null
  const [moving] = sorted.splice(from, 1)
  sorted.splice(to, 0, moving)
  return renumber(sorted)
}

/** The item swapped with its neighbour in order; `null` at the ends. */
export function swapWithNeighbour(layout: readonly SpringboardEntry[], id: string, step: 1 | -1) {
  const sorted = byOrder(layout)
  const at = sorted.findIndex((e) => e.id === id)
  const other = at + step
  if (at < 0 || other < 0 || other >= sorted.length) return null
  ;[sorted[at], sorted[other]] = [sorted[other], sorted[at]]
  return renumber(sorted)
}

/** The step after the entry's size, cyclic; the first when its size is not a step. */
export function nextSizeStep(entry: SpringboardEntry, steps: readonly SizeStep[]): SizeStep | undefined {
  if (steps.length === 0) return undefined
  const col = entry.colSpan ?? 1
  const row = entry.rowSpan ?? 1
  const at = steps.findIndex((s) => s.colSpan === col && s.rowSpan === row)
  return steps[(at + 1) % steps.length]
}

/** 1-based position of an id in order, and the count. */
export function positionOf(layout: readonly SpringboardEntry[], id: string) {
  return { position: byOrder(layout).findIndex((e) => e.id === id) + 1, total: layout.length }
}

export const entryName = (entry: SpringboardEntry) => entry.label || entry.id
