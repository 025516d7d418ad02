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
  /**
   * The order of the answers that replace the same data as this action's
   * (a save's reply, say): a run that one of them overtook changes nothing either.
   */
  order?: AnswerOrder<unknown>
}

/** What a run's work is told: whether its answer may still land, and how to land it. */
export interface RunPlace {
  /** True while its answer may still land. */
  current(): boolean
  /** Writes its answer while it may land, in the same step: true when it did. */
  land(write: () => void): boolean
}

export type Work<T> = (run: RunPlace) => Promise<T>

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
    const asked = options.order?.ask()
    // The flag follows the newest run; its answer lands unless an answer
    // asked for later has landed first.
    const newestRun = () => !options.newestWins || id === newest
    const lands = () => newestRun() && (asked?.fresh() ?? true)
    const land = (write: () => void): boolean => {
      if (!newestRun()) return false
      if (asked) return asked.land(write)
      write()
      return true
    }
    running++
    busy.value = true
    if (!options.keepsError) error.value = null
    try {
      const value = await work({ current: lands, land })
      if (options.keepsError && lands()) error.value = null
      return value
    } catch (failure) {
      if (lands()) error.value = read(failure, own)
      if (options.rethrows) throw failure
      return null
    } finally {
      running--
      if (newestRun() && (!options.overlapping || running === 0)) busy.value = false
    }
  }

  async function run(work: Work<unknown>, own?: Reading<E>): Promise<boolean> {
    let finished = false
    await attempt(async (place) => {
      await work(place)
      finished = true
    }, own)
    return finished
  }

  return { run, attempt, busy, error }
}

/** One request's place in an `AnswerOrder`. */
export interface Asked<K> {
  /** False once the answer to a request asked for after this one has landed. */
  fresh(): boolean
  /**
   * Lands this answer while it is fresh: calls `write` with the keys of the
   * entries written since it was asked for (they stay as they are now), and
   * is true; false, writing nothing, when it came too late.
   */
  land(write: (newer: K[]) => void): boolean
}

/**
 * The order in which answers that replace the same data land: an answer that
 * comes after the answer to a later request is dropped, so a slow reply never
 * brings back what a newer one replaced. A load and the saves whose replies
 * replace the same state share one. Answers about one entry (a row's save, an
 * event's record) are noted with `wrote`: a list asked for before them keeps
 * those entries as they are when it lands.
 */
export interface AnswerOrder<K = never> {
  /** Called as a request is sent. */
  ask(): Asked<K>
  /** An entry was written now, from an answer or an event newer than any list on its way. */
  wrote(key: K): void
}

export function answerOrder<K = never>(): AnswerOrder<K> {
  let asked = 0
  let landed = 0
  // By key: when it was last written, in the same count as the requests.
  const written = new Map<K, number>()

  function ask(): Asked<K> {
    const ticket = ++asked
    const fresh = () => landed <= ticket
    return {
      fresh,
      land(write) {
        if (!fresh()) return false
        landed = ticket
        const newer: K[] = []
        for (const [key, at] of written) {
          if (at > ticket) newer.push(key)
          // Lists asked for before this one can no longer land; those asked after came after the write.
          else written.delete(key)
        }
        write(newer)
        return true
      },
    }
  }

  return { ask, wrote: (key) => void written.set(key, ++asked) }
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
