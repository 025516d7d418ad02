export const NEON_TOKENS = ['var(--y-neon-1)', 'var(--y-neon-2)', 'var(--y-neon-3)', 'var(--y-neon-4)', 'var(--y-neon-5)']

export interface NeonLetter {
  char: string
  blank: boolean
  /** The palette colour; none for a blank. */
  colour?: string
  flickers: boolean
}

/**
 * Splits a text into whole code points, colours the non-blank ones by the
 * palette in turn and marks the one that flickers: among the non-blank
 * positions, the one at (sum of each character's first UTF-16 unit) modulo
 * their count, so a given text always flickers at the same letter.
 */
export function neonLetters(text: string, palette: readonly string[]): NeonLetter[] {
  const colours = palette.length > 0 ? palette : NEON_TOKENS
  const chars = Array.from(text)
  const blank = chars.map((c) => /^\s$/u.test(c))
  const solidCount = blank.filter((b) => !b).length
  const sum = chars.reduce((total, c) => total + c.charCodeAt(0), 0)
  const flickerAt = solidCount > 0 ? sum % solidCount : -1
  let solid = 0
  return chars.map((char, i) => {
    if (blank[i]) return { char, blank: true, flickers: false }
    const index = solid++
    return { char, blank: false, colour: colours[index % colours.length], flickers: index === flickerAt }
  })
}
