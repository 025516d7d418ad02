// Reloads that service events ask for. A busy service sends its events in
// bursts, and a reload per event would keep the page fetching and redrawing
// the same data; so at most one reload runs and one waits, and every event
// that arrives while one waits is served by that one. Since the waiting
// reload starts only after the running one ends, the last event is always
// followed by a reload that began after it.

export interface ReloadOptions {
  /**
   * The least time between the starts of two runs, in ms: a steady stream of
   * events then costs a run per this time, however quick each run is.
   */
  spacing?: number
  /** The document whose window, while hidden, spaces runs at least `HIDDEN_SPACING_MS` apart. */
  doc?: Document
}

/**
 * The least time between two spaced runs while the window is hidden, in ms:
 * nothing the reloads bring can be seen then, and the events' own patches
 * keep the figures they carry current.
 */
export const HIDDEN_SPACING_MS = 2000

/**
 * Wraps `load` so that calls made while it runs share one later run. The
 * promise of a call settles once a run that started after the call has ended;
 * a failed run settles it too (the load keeps its own error).
 */
export function coalescedReload(load: () => Promise<unknown>, options: ReloadOptions = {}): () => Promise<void> {
  const spacing = options.spacing ?? 0
  const doc = options.doc ?? (typeof document === 'undefined' ? undefined : document)
  const hidden = () => doc?.visibilityState === 'hidden'
  let running = false
  // A run started less than `spacing` ago (or the hidden spacing, while hidden).
  let resting = false
  let startedAt = 0
  let rest: ReturnType<typeof setTimeout> | undefined
  let waiting: { promise: Promise<void>; resolve: () => void } | null = null

  function restFor(ms: number): void {
    clearTimeout(rest)
    rest = setTimeout(() => {
      resting = false
      next()
    }, Math.max(0, ms))
  }

  // A window shown again gets the run that waits as soon as the plain spacing allows.
  if (spacing > 0 && doc) {
    doc.addEventListener('visibilitychange', () => {
      if (resting && !hidden()) restFor(startedAt + spacing - Date.now())
    })
  }

  function run(): Promise<void> {
    running = true
    if (spacing > 0) {
      resting = true
      startedAt = Date.now()
      restFor(hidden() ? Math.max(spacing, HIDDEN_SPACING_MS) : spacing)
    }
    let result: Promise<unknown>
    try {
      result = Promise.resolve(load())
    } catch (failure) {
      result = Promise.reject(failure)
    }
    return result.then(ended, ended)
  }

  function ended(): void {
    running = false
    next()
  }

  function next(): void {
    if (running || resting || !waiting) return
    const queued = waiting
    waiting = null
    void run().then(queued.resolve)
  }

  return function reload(): Promise<void> {
    if (!running && !resting) return run()
    if (!waiting) {
      let resolve!: () => void
      const promise = new Promise<void>((done) => (resolve = done))
      waiting = { promise, resolve }
    }
    return waiting.promise
  }
}
