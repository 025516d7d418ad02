// The brand letterform: one stroke of five legs through six points of a
// 512-unit box, kept inside the 300-unit crop box that starts at (106, 112).
export const MARK_POINTS: readonly (readonly [number, number])[] = [
  [138, 150],
  [184, 368],
  [230, 206],
  [282, 368],
  [328, 206],
  [374, 150],
]

export const MARK_COLOURS = ['--y-mark-1', '--y-mark-2', '--y-mark-3', '--y-mark-4', '--y-mark-5'] as const

export interface MarkLeg {
  x1: number
  y1: number
  x2: number
  y2: number
  /** Colours at the leg's start, body and end: the joints blend half with the neighbour. */
  start: string
  body: string
  end: string
}

const colour = (token: string) => `var(${token})`
const blend = (own: string, other: string) => `color-mix(in srgb, ${colour(own)} 50%, ${colour(other)})`

/** The five legs; `reversed` takes the colours in the opposite order. */
export function markLegs(reversed = false): MarkLeg[] {
  const order = reversed ? [...MARK_COLOURS].reverse() : [...MARK_COLOURS]
  return order.map((own, i) => {
    const [x1, y1] = MARK_POINTS[i]
    const [x2, y2] = MARK_POINTS[i + 1]
    return {
      x1,
      y1,
      x2,
      y2,
      start: i > 0 ? blend(own, order[i - 1]) : colour(own),
      body: colour(own),
      end: i < order.length - 1 ? blend(own, order[i + 1]) : colour(own),
    }
  })
}

export const MARK_POLYLINE = MARK_POINTS.map(([x, y]) => `${x},${y}`).join(' ')

/** The bands the burnout variant cuts out, and how far each redrawn slice shifts. */
export const BURNOUT_BANDS = [
  { y: 142, height: 22, shift: 20, reversed: false },
  { y: 250, height: 22, shift: -22, reversed: true },
  { y: 364, height: 18, shift: 14, reversed: false },
] as const

export const BURNOUT_DASHES = [
  { x: 92, y: 246, width: 34, height: 5, token: '--y-mark-1' },
  { x: 392, y: 300, width: 28, height: 5, token: '--y-mark-3' },
] as const

// Twelve sparks around the letter: x, y, size, colour, opacity.
export const BURNOUT_SPARKS = [
  [120, 128, 6, '--y-mark-1', 0.7],
  [168, 104, 4, '--y-mark-core', 0.5],
  [246, 126, 5, '--y-mark-3', 0.6],
  [344, 118, 7, '--y-mark-4', 0.45],
  [402, 176, 4, '--y-mark-1', 0.65],
  [414, 262, 8, '--y-mark-3', 0.4],
  [388, 398, 5, '--y-mark-core', 0.55],
  [318, 404, 6, '--y-mark-4', 0.5],
  [236, 400, 4, '--y-mark-1', 0.7],
  [150, 410, 7, '--y-mark-3', 0.4],
  [102, 330, 5, '--y-mark-4', 0.6],
  [96, 196, 8, '--y-mark-core', 0.45],
] as const
