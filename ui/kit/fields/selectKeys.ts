// Where a key moves focus in a select's open list, over all its options
// whether built or not. The rules are the primitive's own, which only sees
// the options that are built: arrows stop at the ends, disabled options are
// passed over, and typing finds the next option that begins with what was typed.

/** How long typed letters add up to one search. */
export const TYPEAHEAD_RESET_MS = 1000

/** The first option from `from` on, in steps of `by`, that can be chosen; -1 when none. */
export function usableFrom(disabled: readonly boolean[], from: number, by: 1 | -1): number {
  for (let index = from; index >= 0 && index < disabled.length; index += by) if (!disabled[index]) return index
  return -1
}

/**
 * The option a navigation key moves to from `from` (-1: no option has
 * focus); null when the key is not one of them, -1 when it goes nowhere.
 */
export function keyTarget(key: string, disabled: readonly boolean[], from: number): number | null {
  const last = disabled.length - 1
  if (key === 'ArrowDown') return usableFrom(disabled, from + 1, 1)
  if (key === 'ArrowUp') return usableFrom(disabled, from < 0 ? last : from - 1, -1)
  if (key === 'Home') return usableFrom(disabled, 0, 1)
  if (key === 'End') return usableFrom(disabled, last, -1)
  return null
}

/**
 * The option that `search` finds among `labels` (in lower case), looking on
 * from `from` (-1: from the top)
 * and round the end. One letter, or one letter typed again and again, moves
 * on to the next option that begins with it; a longer search stays on the
 * option it already matches. -1 when nothing else matches.
 */
export function typeaheadTarget(labels: readonly string[], disabled: readonly boolean[], search: string, from: number): number {
  const repeated = search.length > 1 && [...search].every((letter) => letter === search[0])
  const wanted = (repeated ? search[0] : search).toLowerCase()
  const count = labels.length
  const start = Math.max(from, 0)
  for (let step = 0; step < count; step += 1) {
    const index = (start + step) % count
    if (disabled[index] || (index === from && wanted.length === 1)) continue
    if (labels[index].startsWith(wanted)) return index === from ? -1 : index
  }
  return -1
}
