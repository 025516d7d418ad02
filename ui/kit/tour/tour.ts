import { computed, isRef, readonly, ref, shallowRef, type ComputedRef, type DeepReadonly, type Ref } from 'vue'

export const TOUR_STORAGE_PREFIX = 'vrenk-ui:tour:'

/** The stored key of a tour: `vrenk-ui:tour:<id>:v<version>`. */
export function tourStorageKey(id: string, version = 1): string {
  return `${TOUR_STORAGE_PREFIX}${id}:v${version}`
}

type MaybeElement = Element | null | undefined

/** What a step spotlights: a selector, an element, a reference or a function giving one. */
export type TourAnchor = string | Element | Ref<MaybeElement> | (() => MaybeElement) | null | undefined

export type TourSide = 'top' | 'right' | 'bottom' | 'left'
export type TourAlign = 'start' | 'center' | 'end'

export interface TourStep {
  anchor?: TourAnchor
  title: string
  text?: string
  side?: TourSide
  align?: TourAlign
  /** Label of the forward button on this step. */
  cta?: string
}

export type TourOutcome = 'finish' | 'skip'

export interface TourConfig {
  steps?: TourStep[]
  version?: number
  storageKey?: string
}

export interface TourStartOptions {
  /** Open even when the tour was seen. */
  force?: boolean
  /** The step to open at. */
  at?: number
}

export interface TourController {
  readonly id: string
  readonly steps: Readonly<Ref<readonly TourStep[]>>
  readonly index: Readonly<Ref<number>>
  readonly total: ComputedRef<number>
  readonly current: ComputedRef<TourStep | undefined>
  readonly isOpen: ComputedRef<boolean>
  readonly isLast: ComputedRef<boolean>
  readonly seen: Readonly<Ref<boolean>>
  readonly outcome: Readonly<Ref<TourOutcome | null>>
  readonly storageKey: ComputedRef<string>
  configure(config: TourConfig): void
  refreshSeen(): boolean
  start(options?: TourStartOptions): boolean
  next(): void
  previous(): void
  goTo(index: number): void
  finish(): void
  skip(): void
  reset(): void
}

/** `anchor`'s element: a selector's first match, a function's result, a reference's value. */
export function resolveTourAnchor(anchor: TourAnchor): Element | null {
  if (anchor == null) return null
  if (typeof anchor === 'string') {
    if (typeof document === 'undefined') return null
    try {
      return document.querySelector(anchor)
    } catch {
      return null
    }
  }
  if (typeof anchor === 'function') return anchor() ?? null
  if (isRef(anchor)) return anchor.value ?? null
  return anchor
}

/** Truncated to a whole number and clamped to the steps; 0 for anything not finite. */
function holdIndex(index: number, total: number): number {
  if (typeof index !== 'number' || !Number.isFinite(index)) return 0
  return Math.min(Math.max(Math.trunc(index), 0), Math.max(total - 1, 0))
}

// Storage that cannot be read counts as "seen", so a broken page never keeps
// opening the tour; failures to write or remove change nothing.
function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined
  } catch {
    return undefined
  }
}

function readSeen(key: string): boolean {
  try {
    const store = storage()
    return store ? store.getItem(key) === '1' : true
  } catch {
    return true
  }
}

function writeSeen(key: string): void {
  try {
    storage()?.setItem(key, '1')
  } catch {
    // Nothing to do: the tour still closes.
  }
}

function removeSeen(key: string): void {
  try {
    storage()?.removeItem(key)
  } catch {
    // Nothing to do.
  }
}

function createController(id: string): TourController {
  const steps = shallowRef<readonly TourStep[]>([])
  const version = ref(1)
  const keyOverride = ref<string | undefined>(undefined)
  const index = ref(-1)
  const outcome = ref<TourOutcome | null>(null)
  const storageKey = computed(() => keyOverride.value ?? tourStorageKey(id, version.value))
  const seen = ref(readSeen(storageKey.value))

  const total = computed(() => steps.value.length)
  const current = computed(() => (index.value >= 0 ? steps.value[index.value] : undefined))
  const isOpen = computed(() => current.value !== undefined)
  const isLast = computed(() => isOpen.value && index.value === total.value - 1)

  function refreshSeen(): boolean {
    seen.value = readSeen(storageKey.value)
    return seen.value
  }

  function configure(config: TourConfig) {
    if (config.steps !== undefined) steps.value = [...config.steps]
    let keyChanged = false
    if (config.version !== undefined && config.version !== version.value) {
      version.value = config.version
      keyChanged = true
    }
    if (config.storageKey !== keyOverride.value) {
      keyOverride.value = config.storageKey
      keyChanged = true
    }
    if (keyChanged) refreshSeen()
  }

  function start(options: TourStartOptions = {}): boolean {
    if (total.value === 0) return false
    if (!options.force && refreshSeen()) return false
    outcome.value = null
    index.value = holdIndex(options.at ?? 0, total.value)
    return true
  }

  function close(how: TourOutcome) {
    if (!isOpen.value) return
    // The outcome is set first: whoever watches the index reads it on close.
    outcome.value = how
    index.value = -1
    writeSeen(storageKey.value)
    seen.value = true
  }

  return {
    id,
    steps: readonly(steps) as Readonly<Ref<readonly TourStep[]>>,
    index: readonly(index),
    total,
    current,
    isOpen,
    isLast,
    seen: readonly(seen),
    outcome: readonly(outcome) as DeepReadonly<Ref<TourOutcome | null>>,
    storageKey,
    configure,
    refreshSeen,
    start,
    next() {
      if (!isOpen.value) return
      if (isLast.value) close('finish')
      else index.value += 1
    },
    previous() {
      if (isOpen.value && index.value > 0) index.value -= 1
    },
    goTo(target: number) {
      if (isOpen.value && total.value > 0) index.value = holdIndex(target, total.value)
    },
    finish: () => close('finish'),
    skip: () => close('skip'),
    reset() {
      removeSeen(storageKey.value)
      seen.value = false
      outcome.value = null
    },
  }
}

// One controller per tour id for the whole page.
const controllers = new Map<string, TourController>()

/**
 * The page's controller for a tour id, created on first use; given a record,
 * it is configured with the record's steps, version and storage key.
 */
export function useTour(tour: string | ({ id: string } & TourConfig)): TourController {
  const id = typeof tour === 'string' ? tour : tour.id
  let controller = controllers.get(id)
  if (!controller) {
    controller = createController(id)
    controllers.set(id, controller)
  }
  if (typeof tour !== 'string') {
    controller.configure({ steps: tour.steps, version: tour.version, storageKey: tour.storageKey })
  }
  return controller
}
