// The shape every page action shares: busy while it runs, its last failure as
// the page's text, cleared when it runs again. A page's own rule for reading
// a failure, or for when its error goes, is an option rather than a copy.
import { ref, type Ref } from 'vue'
import { withEntry, withoutEntry } from '@/lib/keyed'
import { failureText, type FailureRules } from '@/lib/failure'

/** How a failure is read: the page's rules for its text, or a reading of the page's own. */
export interface Reading<E = string> extends FailureRules {
  /** Replaces the text by the rules (a lab note, a sentence that must not echo a secret). */
  reading?: (failure: unknown) => E
}

export interface ActionOptions<E = string> extends Reading<E> {
  /** Where the failure goes, when several actions of a store show one error. */
  error?: Ref<E | null>
  /** The flag to hold while it runs, when several actions of a store share one. */
  busy?: Ref<boolean>
  /** The last failure stays shown while the action runs again, and goes when it succeeds. */
  keepsError?: boolean
  /** Runs may overlap: busy until the last of them ends, not the first. */
  overlapping?: boolean
  /** The failure reaches the caller too, once it is in `error`. */
  rethrows?: boolean
  /** Only the newest run counts: an older one that ends or fails late changes nothing. */
  newestWins?: boolean
}

/** The work of one run; `current` tells it whether it is still the newest run. */
export type Work<T> = (current: () => boolean) => Promise<T>

export interface Action<E = string> {
  /**
   * Runs `work`; true when it finished, false when it failed (its reading is
   * then in `error`). `reading` replaces the action's rules for this run only.
   */
  run(work: Work<unknown>, reading?: Reading<E>): Promise<boolean>
  /** As `run`, resolving to what `work` resolved to, or null when it failed. */
  attempt<T>(work: Work<T>, reading?: Reading<E>): Promise<T | null>
  busy: Ref<boolean>
  error: Ref<E | null>
}

export function useAction(options?: ActionOptions<string>): Action<string>
export function useAction<E>(options: ActionOptions<E> & { reading: (failure: unknown) => E }): Action<E>
export function useAction<E>(options: ActionOptions<E> = {}): Action<E> {
  const busy = options.busy ?? ref(false)
  const error = options.error ?? (ref(null) as Ref<E | null>)
  let running = 0
  let newest = 0

  function read(failure: unknown, own: Reading<E> = {}): E {
    const reading = own.reading ?? options.reading
    if (reading) return reading(failure)
    // Without a reading of its own, E is the text.
    return failureText(failure, { ...options, ...own }) as E
  }

  async function attempt<T>(work: Work<T>, own?: Reading<E>): Promise<T | null> {
    const id = ++newest
    const current = () => id === newest
    const lands = () => !options.newestWins || current()
    running++
    busy.value = true
    if (!options.keepsError) error.value = null
    try {
      const value = await work(current)
      if (options.keepsError && lands()) error.value = null
      return value
    } catch (failure) {
      if (lands()) error.value = read(failure, own)
      if (options.rethrows) throw failure
      return null
    } finally {
      running--
      if (lands() && (!options.overlapping || running === 0)) busy.value = false
    }
  }

  async function run(work: Work<unknown>, own?: Reading<E>): Promise<boolean> {
    let finished = false
    await attempt(async (current) => {
      await work(current)
      finished = true
    }, own)
    return finished
  }

  return { run, attempt, busy, error }
}

export interface KeyedAction<K> {
  /** Runs `work` for one item; true when it finished, false when it failed (its text is then under the key). */
  run(key: K, work: () => Promise<unknown>, rules?: FailureRules): Promise<boolean>
  /** The items whose action is under way. */
  busy: Ref<Map<K, true>>
  /** Each item's last failure, cleared when its action runs again. */
  errors: Ref<Map<K, string>>
}

/** An action per item of a list: each row is busy and fails on its own. */
export function useKeyedAction<K>(options: FailureRules = {}): KeyedAction<K> {
  // Keys may be any text the service chose ("constructor" too): Maps, replaced
  // on every change so that views reading the old one update.
  const busy = ref(new Map<K, true>()) as Ref<Map<K, true>>
  const errors = ref(new Map<K, string>()) as Ref<Map<K, string>>

  async function run(key: K, work: () => Promise<unknown>, rules: FailureRules = {}): Promise<boolean> {
    busy.value = withEntry(busy.value, key, true)
    errors.value = withoutEntry(errors.value, key)
    try {
      await work()
      return true
    } catch (failure) {
      errors.value = withEntry(errors.value, key, failureText(failure, { ...options, ...rules }))
      return false
    } finally {
      busy.value = withoutEntry(busy.value, key)
    }
  }

  return { run, busy, errors }
}
