// What the four request queues share: entries in arrival order, one per key,
// each with the moment it was queued and the moment it is treated as timed out.
import { computed, ref, type Ref } from 'vue'
import { toUiError } from '@/ipc'

export interface QueueEntry<T> {
  request: T
  /** Page clock when it was queued; a request listed at start-up gets its whole time again. */
  receivedAtMs: number
  deadlineMs: number
}

/** The default time to answer, when a request gives none. */
export const DEFAULT_TIMEOUT_MS = 120_000

export const pageClock = () => Date.now()

/** The number a request record holds under `key`, or undefined when it holds no finite number. */
export function numberIn(request: unknown, key: string): number | undefined {
  const value = typeof request === 'object' && request !== null ? (request as Record<string, unknown>)[key] : undefined
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined
}

/** The text message of a failure, as the command layer normalises it. */
export function failureMessage(failure: unknown): string {
  const { message } = toUiError(failure)
  return typeof message === 'string' ? message : ''
}

/**
 * The state and bookkeeping of one queue, for use inside a setup store.
 * `keyOf` gives a request's key, or null for a record without one (never queued);
 * `deadlineOf` its deadline from the moment it was queued, or null when it is not to be queued.
 */
export function useQueueState<T>(
  keyOf: (request: T) => string | null,
  deadlineOf: (request: T, receivedAtMs: number) => number | null,
) {
  const queue = ref([]) as Ref<QueueEntry<T>[]>
  const responding = ref<Record<string, boolean>>({})
  const error = ref<string | null>(null)

  const current = computed(() => queue.value[0] ?? null)
  const pendingCount = computed(() => queue.value.length)

  function find(key: string): QueueEntry<T> | undefined {
    return queue.value.find((entry) => keyOf(entry.request) === key)
  }

  function enqueue(request: T): void {
    const key = keyOf(request)
    if (key === null || find(key)) return
    const receivedAtMs = pageClock()
    const deadlineMs = deadlineOf(request, receivedAtMs)
    if (deadlineMs === null) return
    queue.value.push({ request, receivedAtMs, deadlineMs })
  }

  function remove(key: string): void {
    queue.value = queue.value.filter((entry) => keyOf(entry.request) !== key)
    delete responding.value[key]
  }

  function isExpired(entry: QueueEntry<T>, now: number = pageClock()): boolean {
    return now >= entry.deadlineMs
  }

  /**
   * Sends an answer for `key`: dropped from the queue once the service has it
   * (also when the service no longer knew the request); on failure it stays,
   * the message is kept and the failure goes to the caller.
   */
  async function answer(key: string, send: () => Promise<unknown>): Promise<void> {
    responding.value[key] = true
    error.value = null
    try {
      await send()
    } catch (failure) {
      error.value = failureMessage(failure)
      delete responding.value[key]
      throw failure
    }
    remove(key)
  }

  function clear(): void {
    queue.value = []
    responding.value = {}
  }

  return { queue, responding, error, current, pendingCount, find, enqueue, remove, isExpired, answer, clear }
}

/** The key of a request record: its text member `key`, or null. */
export function textKey<T>(key: string) {
  return (request: T): string | null => {
    const value = typeof request === 'object' && request !== null ? (request as Record<string, unknown>)[key] : undefined
    return typeof value === 'string' ? value : null
  }
}
