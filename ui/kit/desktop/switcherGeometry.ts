/** The switcher's fixed measures, in px, degrees and ms. */
export const SWITCHER = {
  outerRadius: 308,
  innerRatio: 192 / 308,
  minRadius: 132,
  reachMargin: 84,
  pinnedNodeSize: 54,
  pinnedHalfArc: 32,
  recentNodeSize: 46,
  recentHalfArc: 36,
  labelGap: 14,
  nodeDelayStep: 22,
  recentBaseDelay: 70,
  ringLabelPastArc: 13,
  ringLabelGap: 22,
  ringLabelInset: 30,
  cardWidth: 272,
  cardHeight: 226,
  cardGap: 26,
  cardInset: 12,
  hoverDelay: 90,
  typeaheadClear: 700,
  defaultOrigin: { x: 34, y: 26 },
} as const

export interface Point {
  x: number
  y: number
}
export interface Size {
  width: number
  height: number
}

export interface SwitcherNode {
  id: string
  x: number
  y: number
  /** Degrees, screen coordinates (y downwards). */
  angle: number
  size: number
  delay: number
  /** The label's offset from the node's centre. */
  labelDx: number
  labelDy: number
}

export interface SwitcherRing {
  ring: 'inner' | 'outer'
  radius: number
  label: string
  labelX: number
  labelY: number
}

export interface SwitcherLayout {
  centreAngle: number
  outer: number
  inner: number
  nodes: SwitcherNode[]
  rings: SwitcherRing[]
  card: Point
}

const rad = (deg: number) => (deg * Math.PI) / 180
const clamp = (value: number, min: number, max: number) => Math.min(Math.max(value, min), Math.max(min, max))

/** Pinned ids that name an app, in pinned order; then the other apps in their own order. */
export function switcherOrder<T extends { id: string }>(apps: readonly T[], pinned: readonly string[]) {
  const byId = new Map(apps.map((app) => [app.id, app]))
  const seen = new Set<string>()
  const pinnedApps: T[] = []
  for (const id of pinned) {
    const app = byId.get(id)
    if (app && !seen.has(id)) {
      seen.add(id)
      pinnedApps.push(app)
    }
  }
  const others = apps.filter((app) => !seen.has(app.id))
  return { pinned: pinnedApps, others, all: [...pinnedApps, ...others] }
}

/** The arcs open towards the larger part of the window. */
export function centreAngle(origin: Point, viewport: Size): number {
  const left = origin.x < viewport.width / 2
  const top = origin.y < viewport.height / 2
  if (left) return top ? 45 : -45
  return top ? 135 : -135
}

/** Outer and inner ring radii for an origin, limited by the reach to the far edges. */
export function ringRadii(origin: Point, viewport: Size, ringScale: number) {
  const left = origin.x < viewport.width / 2
  const top = origin.y < viewport.height / 2
  const horizontal = left ? viewport.width - origin.x : origin.x
  const vertical = top ? viewport.height - origin.y : origin.y
  const reach = Math.min(horizontal, vertical) - SWITCHER.reachMargin
  const scale = Number.isFinite(ringScale) && ringScale > 0 ? ringScale : 1
  const outer = Math.max(Math.min(SWITCHER.outerRadius * scale, reach), SWITCHER.minRadius)
  return { outer, inner: outer * SWITCHER.innerRatio }
}

function placeRing(
  ids: readonly string[],
  origin: Point,
  centre: number,
  radius: number,
  halfArc: number,
  size: number,
  baseDelay: number,
): SwitcherNode[] {
  const start = centre - halfArc
  const end = centre + halfArc
  return ids.map((id, i) => {
    const angle = ids.length === 1 ? centre : start + (i / (ids.length - 1)) * (end - start)
    const cos = Math.cos(rad(angle))
    const sin = Math.sin(rad(angle))
    const labelDistance = size / 2 + SWITCHER.labelGap
    return {
      id,
      angle,
      x: Math.round(origin.x + radius * cos),
      y: Math.round(origin.y + radius * sin),
      size,
      delay: baseDelay + SWITCHER.nodeDelayStep * i,
      labelDx: labelDistance * cos,
      labelDy: labelDistance * sin,
    }
  })
}

function ringLabel(
  ring: 'inner' | 'outer',
  label: string,
  origin: Point,
  viewport: Size,
  centre: number,
  radius: number,
  halfArc: number,
  size: number,
): SwitcherRing {
  const angle = rad(centre + halfArc + SWITCHER.ringLabelPastArc)
  const distance = radius + size / 2 + SWITCHER.ringLabelGap
  const inset = SWITCHER.ringLabelInset
  return {
    ring,
    radius,
    label,
    labelX: clamp(origin.x + distance * Math.cos(angle), inset, viewport.width - inset),
    labelY: clamp(origin.y + distance * Math.sin(angle), inset, viewport.height - inset),
  }
}

/** The card's top-left corner: on the centre angle beyond the outer ring, held inside the window. */
function cardCorner(origin: Point, viewport: Size, centre: number, outer: number): Point {
  const distance = outer + SWITCHER.cardGap
  const cos = Math.cos(rad(centre))
  const sin = Math.sin(rad(centre))
  const px = origin.x + distance * cos
  const py = origin.y + distance * sin
  // The corner nearest the origin sits on the point.
  const x = cos >= 0 ? px : px - SWITCHER.cardWidth
  const y = sin >= 0 ? py : py - SWITCHER.cardHeight
  const inset = SWITCHER.cardInset
  return {
    x: clamp(x, inset, viewport.width - inset - SWITCHER.cardWidth),
    y: clamp(y, inset, viewport.height - inset - SWITCHER.cardHeight),
  }
}

/** Every position the ring switcher draws. */
export function switcherLayout(
  pinnedIds: readonly string[],
  otherIds: readonly string[],
  origin: Point,
  viewport: Size,
  ringScale: number,
): SwitcherLayout {
  const centre = centreAngle(origin, viewport)
  const { outer, inner } = ringRadii(origin, viewport, ringScale)
  const nodes = [
    ...placeRing(pinnedIds, origin, centre, inner, SWITCHER.pinnedHalfArc, SWITCHER.pinnedNodeSize, 0),
    ...placeRing(otherIds, origin, centre, outer, SWITCHER.recentHalfArc, SWITCHER.recentNodeSize, SWITCHER.recentBaseDelay),
  ]
  const rings: SwitcherRing[] = []
  if (pinnedIds.length > 0) {
    rings.push(ringLabel('inner', 'PINNED', origin, viewport, centre, inner, SWITCHER.pinnedHalfArc, SWITCHER.pinnedNodeSize))
  }
  if (otherIds.length > 0) {
    const label = pinnedIds.length > 0 ? 'RECENT' : 'APPS'
    rings.push(ringLabel('outer', label, origin, viewport, centre, outer, SWITCHER.recentHalfArc, SWITCHER.recentNodeSize))
  }
  return { centreAngle: centre, outer, inner, nodes, rings, card: cardCorner(origin, viewport, centre, outer) }
}

/**
 * Toggles an id in a pinned list: removed when present, else appended unless
 * the pinned apps already fill the ring (`null`: refused).
 */
export function togglePinned(
  pinned: readonly string[],
  id: string,
  pinnedAppCount: number,
  maxPinned: number,
): string[] | null {
  if (pinned.includes(id)) return pinned.filter((p) => p !== id)
  if (pinnedAppCount >= maxPinned) return null
  return [...pinned, id]
}
