import { getCurrentScope, onScopeDispose, ref } from 'vue'

/** How long additions are gathered before one announcement is made. */
export const ANNOUNCE_WINDOW_MS = 500

// A live region ignores a text identical to the one it holds; every second
// announcement ends with an invisible mark so a repeat is still read.
const REPEAT_MARK = '\u200b'

/**
 * Gathers additions and makes at most one announcement per window, so a
 * burst of messages or log lines is read once, not once per entry. While
 * `held` gives true the additions wait; `release` schedules them.
 */
export function useGatheredAnnouncer<T>(describe: (batch: T[]) => string, held: () => boolean = () => false) {
  const text = ref('')
  let batch: T[] = []
  let timer: ReturnType<typeof setTimeout> | undefined
  let marked = false

  function flush() {
    timer = undefined
    if (batch.length === 0) return
    const message = describe(batch)
    batch = []
    text.value = marked ? message + REPEAT_MARK : message
    marked = !marked
  }

  function schedule() {
    if (timer === undefined && batch.length > 0 && !held()) timer = setTimeout(flush, ANNOUNCE_WINDOW_MS)
  }

  function add(entries: T[]) {
    batch.push(...entries)
    schedule()
  }

  if (getCurrentScope()) onScopeDispose(() => clearTimeout(timer))

  return { text, add, release: schedule }
}
