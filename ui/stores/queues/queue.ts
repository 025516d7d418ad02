// What the four request queues share: entries in arrival order, one per key,
// each with the moment it was queued and the moment it is treated as timed out.
//
// A queue never shows more than the program's own pending list keeps: it
// follows that list's arrivals (repeats of a key included, as the program
// stores them) under the same bound, and when the program would drop its
// oldest entry the page lets go of the same one. A page therefore never offers
// an answer to a request the program has already forgotten, and its count
// stays the program's.
import { computed, ref, shallowRef, triggerRef } from 'vue'
import { failureText } from '@/lib/failure'
import { bareRecord } from '@/lib/records'

export interface QueueEntry<T> {
  request: T
  /** Page clock when it was queued; a request listed at start-up gets its whole time again. */
  receivedAtMs: number
  deadlineMs: number
}

/** The default time to answer, when a request gives none. */
export const DEFAULT_TIMEOUT_MS = 120_000

/** How many requests of one kind the program keeps pending; beyond it the oldest goes. */
export const PENDING_LIMIT = 1000

export const pageClock = () => Date.now()

/** The number a request record holds under `key`, or undefined when it holds no finite number. */
export function numberIn(request: unknown, key: string): number | undefined {
  const value = typeof request === 'object' && request !== null ? (request as Record<string, unknown>)[key] : undefined
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined
}


/**
 * Marks by request key (answers in flight, outcomes shown). The record is
 * replaced on each change rather than proxied, since a reactive proxy answers
 * some member names itself.
 */
export function useKeyedMarks<V>() {
  const marks = shallowRef(bareRecord<V>())
  const has = (key: string) => key in marks.value
  function set(key: string, value: V): void {
    const next = Object.assign(bareRecord<V>(), marks.value)
    next[key] = value
    marks.value = next
  }
  function unset(key: string): void {
    if (!has(key)) return
    const next = Object.assign(bareRecord<V>(), marks.value)
    delete next[key]
    marks.value = next
  }
  const clear = () => {
    marks.value = bareRecord<V>()
  }
  return { marks, has, set, unset, clear }
}

export interface QueueOptions<T> {
  /** A request's key, or null for a record without one (never queued). */
  keyOf: (request: T) => string | null
  /** Its deadline from the moment it was queued, or null when it is not to be queued. */
  deadlineOf: (request: T, receivedAtMs: number) => number | null
  /**
   * Whether the program stores a repeat of a pending key as an entry of its
   * own (it does for approvals, host actions and key-holder prompts; a repeated
   * sign-in is ignored there).
   */
  programKeepsRepeats: boolean
  limit?: number
}

/**
 * The keys the program holds, oldest first, one per entry of its list:
 * a ring that is trimmed from the front, with the number of entries per key.
 */
class ProgramList {
  private keys: string[] = []
  private head = 0
  private readonly copies = new Map<string, number>()

  get size(): number {
    return this.keys.length - this.head
  }

  holds(key: string): boolean {
    return this.copies.has(key)
  }

  push(key: string): void {
    this.keys.push(key)
    this.copies.set(key, (this.copies.get(key) ?? 0) + 1)
  }

  /**
   * The program's own list, read while events kept arriving: it is older than
   * those events, and an event for a key it lists is taken as that entry.
   */
  putListedFirst(listed: readonly string[]): void {
    const keys = new Set(listed)
    const later = this.keys.slice(this.head).filter((key) => !keys.has(key))
    this.clear()
    for (const key of listed) this.push(key)
    for (const key of later) this.push(key)
  }

  /** Drops the oldest entry; returns its key when no entry with that key is left. */
  dropOldest(): string | null {
    const key = this.keys[this.head++]
    if (this.head > 1024 && this.head * 2 > this.keys.length) {
      this.keys = this.keys.slice(this.head)
      this.head = 0
    }
    const left = (this.copies.get(key) ?? 1) - 1
    if (left > 0) {
      this.copies.set(key, left)
      return null
    }
    this.copies.delete(key)
    return key
  }

  forget(key: string): void {
    if (!this.copies.delete(key)) return
    this.keys = this.keys.slice(this.head).filter((k) => k !== key)
    this.head = 0
  }

  clear(): void {
    this.keys = []
    this.head = 0
    this.copies.clear()
  }
}

/** The state and bookkeeping of one queue, for use inside a setup store. */
export function useQueueState<T>({ keyOf, deadlineOf, programKeepsRepeats, limit = PENDING_LIMIT }: QueueOptions<T>) {
  // Changed in place and triggered by hand: a flood would otherwise copy or
  // proxy the whole list for every request.
  const queue = shallowRef<QueueEntry<T>[]>([])
  const shown = new Map<string, QueueEntry<T>>()
  const program = new ProgramList()
  const inFlight = useKeyedMarks<boolean>()
  const responding = inFlight.marks
  const error = ref<string | null>(null)

  const current = computed(() => queue.value[0] ?? null)
  const pendingCount = computed(() => queue.value.length)

  function find(key: string): QueueEntry<T> | undefined {
    return shown.get(key)
  }

  /** Takes the entry off the page; what the program holds is left as it is. */
  function hideEntry(key: string): boolean {
    const entry = shown.get(key)
    if (entry === undefined) return false
    shown.delete(key)
    const list = queue.value
    // The oldest goes most often, so look from the front.
    list.splice(list.indexOf(entry), 1)
    return true
  }

  function trim(): boolean {
    let changed = false
    while (program.size > limit) {
      const gone = program.dropOldest()
      if (gone !== null && hideEntry(gone)) {
        inFlight.unset(gone)
        changed = true
      }
    }
    return changed
  }

  /** Shows a request unless its key is shown already; true when it was added. */
  function show(request: T, key: string): boolean {
    if (shown.has(key)) return false
    const receivedAtMs = pageClock()
    const deadlineMs = deadlineOf(request, receivedAtMs)
    if (deadlineMs === null) return false
    const entry = { request, receivedAtMs, deadlineMs }
    shown.set(key, entry)
    queue.value.push(entry)
    return true
  }

  /** Follows the program storing `request`; true when the page's list changed. */
  function take(request: T): boolean {
    const key = keyOf(request)
    if (key === null) return false
    // The program drops the same ones: a sign-in without time left, and a repeat it ignores.
    if (deadlineOf(request, 0) === null) return false
    if (programKeepsRepeats || !program.holds(key)) program.push(key)
    const added = show(request, key)
    return trim() || added
  }

  /** A request the program has just stored and announced. */
  function enqueue(request: T): void {
    if (take(request)) triggerRef(queue)
  }

  /**
   * Requests the program stored and announced one after another, as one
   * change of the page's list: a flood redraws once, not once per request.
   */
  function enqueueAll(requests: readonly T[]): void {
    let changed = false
    for (const request of requests) changed = take(request) || changed
    if (changed) triggerRef(queue)
  }

  /**
   * The program's own list, read when the page started: older than anything
   * that arrived by event meanwhile, so it is the first to be dropped.
   */
  function enqueueListed(requests: readonly T[]): void {
    const listed: string[] = []
    const seen = new Set<string>()
    let added = false
    for (const request of requests) {
      const key = keyOf(request)
      if (key === null || deadlineOf(request, 0) === null) continue
      if (programKeepsRepeats || !seen.has(key)) listed.push(key)
      seen.add(key)
      added = show(request, key) || added
    }
    program.putListedFirst(listed)
    if (trim() || added) triggerRef(queue)
  }

  /** The program let go of every entry with this key (a resolved event). */
  function remove(key: string): void {
    program.forget(key)
    if (hideEntry(key)) triggerRef(queue)
    inFlight.unset(key)
  }

  /**
   * The program let go of the key, but the page keeps showing it for now
   * (a sign-in whose outcome is on screen).
   */
  function forgetOnly(key: string): void {
    program.forget(key)
  }

  /** Answered or run out here: gone from the page, still held by the program until it is resolved. */
  function hide(key: string): void {
    if (hideEntry(key)) triggerRef(queue)
    inFlight.unset(key)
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
    inFlight.set(key, true)
    error.value = null
    try {
      await send()
    } catch (failure) {
      error.value = failureText(failure)
      inFlight.unset(key)
      throw failure
    }
    hide(key)
  }

  function clear(): void {
    queue.value = []
    shown.clear()
    program.clear()
    inFlight.clear()
  }

  return {
    queue, responding, inFlight, error, current, pendingCount,
    find, enqueue, enqueueAll, enqueueListed, remove, forgetOnly, hide, isExpired, answer, clear,
  }
}

/** The key of a request record: its text member `key`, or null. */
export function textKey<T>(key: string) {
  return (request: T): string | null => {
    const value = typeof request === 'object' && request !== null ? (request as Record<string, unknown>)[key] : undefined
    return typeof value === 'string' ? value : null
  }
}
