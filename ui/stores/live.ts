// A busy service sends its state events many times a second, each with its
// figures as they stand; drawing every one costs the page a frame each and
// shows the eye nothing more. So a store takes them at most once per spacing:
// the first at once, then the latest of those that came meanwhile at the end
// of the spacing, so that the last event always shows.

/** How often a page follows a figure of the service's at most, in ms. */
export const LIVE_SPACING_MS = 500

export interface LatestEvery<T> {
  /** Hands on `value` now, or keeps it, in place of any kept before, for the end of the spacing. */
  take(value: T): void
  /** Marks the values taken so far: what `dropUpTo` later forgets. */
  mark(): number
  /** Forgets a kept value that was taken at or before `mark`: something newer has made it stale. */
  dropUpTo(mark: number): void
}

export function latestEvery<T>(handOn: (value: T) => void, spacing: number = LIVE_SPACING_MS): LatestEvery<T> {
  let taken = 0
  let kept: { value: T; at: number } | null = null
  let resting = false

  function rest(): void {
    resting = true
    setTimeout(() => {
      if (!kept) {
        resting = false
        return
      }
      const { value } = kept
      kept = null
      handOn(value)
      rest()
    }, spacing)
  }

  return {
    take(value) {
      taken++
      if (resting) {
        kept = { value, at: taken }
        return
      }
      handOn(value)
      rest()
    },
    mark: () => taken,
    dropUpTo(mark) {
      if (kept && kept.at <= mark) kept = null
    },
  }
}
