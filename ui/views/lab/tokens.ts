// How a token and its likelihood are shown.

export function showToken(text: string): string {
  if (text === '') return '∅'
  const shown = text.replace(/\n/g, '↵').replace(/\t/g, '⇥')
  return shown.trim() === '' ? shown.replace(/ /g, '␣') : shown
}

export function likelihoodBand(p: number | null | undefined): 0 | 1 | 2 | 3 | 4 {
  if (typeof p !== 'number' || !Number.isFinite(p)) return 0
  if (p >= 0.9) return 4
  if (p >= 0.6) return 3
  if (p >= 0.3) return 2
  if (p >= 0.1) return 1
  return 0
}

const positive = (h: number | null | undefined): h is number => typeof h === 'number' && Number.isFinite(h) && h > 0

/** How sure a choice was, from its entropy in natural-log units. */
export const certainty = (h: number | null | undefined) => (positive(h) ? Math.exp(-h) : 1)
/** About how many choices a token was weighed between. */
export const perplexity = (h: number | null | undefined) => (positive(h) ? Math.exp(h) : 1)
