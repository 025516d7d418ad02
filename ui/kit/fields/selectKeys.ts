// Where a key moves focus in a select's open list, over all its options
// whether built or not. The rules are the primitive's own, which only sees
// the options that are built: arrows stop at the ends, disabled options are
// passed over, and typing finds the next option that begins with what was typed.
// The page keys, which the primitive leaves alone, move by as many options as
// the open list shows, as a list box does, and stop at the ends.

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
 * `page` is how many options the open list shows at once.
 */
export function keyTarget(key: string, disabled: readonly boolean[], from: number, page = 1): number | null {
  const last = disabled.length - 1
  if (key === 'ArrowDown') return usableFrom(disabled, from + 1, 1)
  if (key === 'ArrowUp') return usableFrom(disabled, from < 0 ? last : from - 1, -1)
  if (key === 'Home') return usableFrom(disabled, 0, 1)
  if (key === 'End') return usableFrom(disabled, last, -1)
  // Without focus, paging starts from beyond the end it moves away from, as the arrows do.
  if (key === 'PageDown') return pageTarget(disabled, Math.min(from + Math.max(page, 1), last), 1)
  if (key === 'PageUp') return pageTarget(disabled, Math.max((from < 0 ? last + 1 : from) - Math.max(page, 1), 0), -1)
  return null
}

// A page lands on `at`, or past a disabled option there in its own direction,
// or back before it when the options on to the end are all disabled.
function pageTarget(disabled: readonly boolean[], at: number, by: 1 | -1): number {
  const onward = usableFrom(disabled, at, by)
  return onward >= 0 ? onward : usableFrom(disabled, at, by === 1 ? -1 : 1)
}

/**
 * How many options an open list shows at once: its visible height over the
 * height of `option`, at least one.
 */
export function visibleOptions(list: HTMLElement | null, option: Element | null): number {
  const height = option?.getBoundingClientRect().height ?? 0
  if (!list || !(height > 0)) return 1
  return Math.max(1, Math.floor(list.clientHeight / height))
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
