// The models kept on this computer, their downloads and the catalog that the
// user's Kelmar publishes. The service's last reply, kept whole; downloads move
// with `pull_progress` events, anything else reloads.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import {
  modelsAvailable,
  modelsConfigSet,
  modelsList,
  modelsPrune,
  modelsPull,
  modelsRm,
  type CatalogEntry,
  type JsonObject,
  type ModelStoreSettingsPatch,
} from '@/ipc'
import { LIVE_SPACING_MS, latestEvery } from '@/stores/live'
import { coalescedReload } from '@/stores/reload'
import { failureText } from '@/lib/failure'
import { answerOrder, useAction } from '@/stores/action'
import { mergeInto } from '@/lib/keyed'
import { isRecord, listOf, numberOr } from '@/lib/records'
import { useBusy } from '@/stores/busy'

export interface ModelPull {
  digest: string
  name?: string
  have_bytes?: number
  total_bytes?: number
}

export interface KeptModel {
  digest: string
  name?: string
  size_bytes?: number
  quantization?: string
  last_used_unix?: number
  license?: string
  mmproj_digest?: string
  vision?: boolean
}

export interface RecentPull {
  digest: string
  name?: string
  ok?: boolean
  code?: string
  message?: string
  finished_at_unix?: number
}

export interface ModelsState {
  config?: { disk_budget_bytes?: number; auto_evict?: boolean }
  resident?: KeptModel[]
  resident_bytes?: number
  in_flight?: ModelPull[]
  recent?: RecentPull[]
  kill_switch_engaged?: boolean
  session_seen?: boolean
  model_key_count?: number
  [key: string]: unknown
}

export interface CatalogRef extends CatalogEntry {
  visibility?: string
  yours?: boolean
  has_chunk_manifest?: boolean
  [key: string]: unknown
}

export interface CatalogViewEntry extends CatalogRef {
  resident: boolean
  pulling: boolean
}

export interface CleanupResult {
  items?: { digest: string; name?: string; bytes?: number; reason?: string }[]
  bytes_freed?: number
}

export const CATALOG_PAGE_SIZE = 200
export const CATALOG_MAX_PAGES = 10

/**
 * Every page of the catalog for a filter, at most ten; one failed page fails
 * the fetch. A page keeps no more entries than were asked for, and a service
 * that sends more than asked is not asked for the next page: its pages would
 * each cost the page the whole reply again (tens of thousands of entries,
 * hundreds of MiB, on every visit of the Lending page). `wanted` stops the
 * paging once a newer load has taken over.
 */
export async function fetchCatalog(filter: string, wanted: () => boolean = () => true): Promise<CatalogRef[]> {
  const list: CatalogRef[] = []
  let token = ''
  for (let page = 0; page < CATALOG_MAX_PAGES && wanted(); page++) {
    const reply = await modelsAvailable(filter, token, CATALOG_PAGE_SIZE)
    const record = isRecord(reply) ? reply : {}
    const refs = listOf<CatalogRef>(record.refs)
    list.push(...refs.slice(0, CATALOG_PAGE_SIZE))
    token = typeof record.next_page_token === 'string' ? record.next_page_token : ''
    if (token === '' || refs.length > CATALOG_PAGE_SIZE) break
  }
  return list
}

export function visionMissingMessage(name: string | undefined): string {
  return `${name || 'This model'} needs a second file to see images, and it isn't in the list your Kelmar publishes — whoever published the model should re-publish it with its vision file.`
}

/** The page's own words for a time-out, in place of the bridge's. */
export const MODELS_TEXT = {
  loadTimedOut: "This computer couldn't list its models just now.",
  saveTimedOut: "This computer couldn't change the model settings just now. Try again in a moment.",
  pullTimedOut: "This computer couldn't start that download just now. Try again in a moment.",
  removeTimedOut: "This computer couldn't remove that model just now. Try again in a moment.",
  cancelTimedOut: "This computer couldn't stop that download just now. Try again in a moment.",
  inspectTimedOut: "This computer couldn't look for leftovers just now. Try again in a moment.",
  cleanUpTimedOut: "This computer couldn't clear the leftovers just now. Try again in a moment.",
}

export const useModelsStore = defineStore('models', () => {
  const state = ref<ModelsState | null>(null)
  const error = ref<string | null>(null)
  // Replies land in the order they were asked for: a load that a later load
  // or settings change overtook changes nothing.
  const order = answerOrder()
  const loader = useAction({ error, timedOut: MODELS_TEXT.loadTimedOut, newestWins: true, order })
  const loading = loader.busy
  // Read only: kept as the service sent it, without a proxy per entry.
  const catalog = shallowRef<CatalogRef[] | null>(null)
  /** The search text the catalog held is the answer to. */
  const catalogFilter = ref('')
  // Only the newest search lands: an older, slower reply is dropped.
  const catalogRead = useAction({ newestWins: true })
  const catalogLoading = catalogRead.busy
  const catalogError = catalogRead.error
  const pruneable = ref<CleanupResult | null>(null)
  const pruned = ref<CleanupResult | null>(null)
  const busy = useBusy()
  const saving = busy.any

  const residentDigests = computed(() => new Set(listOf<KeptModel>(state.value?.resident).map((m) => m.digest)))
  const inFlightDigests = computed(() => new Set(listOf<ModelPull>(state.value?.in_flight).map((m) => m.digest)))
  const catalogView = computed<CatalogViewEntry[]>(() =>
    (catalog.value ?? []).map((entry) => ({
      ...entry,
      resident: residentDigests.value.has(entry.digest),
      pulling: inFlightDigests.value.has(entry.digest),
    })),
  )
  const recentFailures = computed(() => listOf<RecentPull>(state.value?.recent).filter((entry) => entry.ok === false))

  /** Takes a reply or a patched state, changing only the members that differ. */
  function hold(next: ModelsState): void {
    state.value = mergeInto(state.value, next) as ModelsState
  }

  // Downloads move at most once a spacing, to the latest progress.
  const progress = latestEvery((event: JsonObject) => {
    const current = state.value
    if (!current) return
    const moved = new Map(listOf<ModelPull>(event.in_flight).map((entry) => [entry.digest, entry]))
    hold({
      ...current,
      in_flight: listOf<ModelPull>(current.in_flight).map((entry) => {
        const step = moved.get(entry.digest)
        if (!step) return entry
        const total = numberOr(step.total_bytes)
        return {
          ...entry,
          have_bytes: numberOr(step.have_bytes, numberOr(entry.have_bytes)),
          ...(total > 0 ? { total_bytes: total } : {}),
        }
      }),
    })
  })

  async function load(): Promise<void> {
    const seen = progress.mark()
    await loader.run(async ({ land }) => {
      const reply = (await modelsList()) as ModelsState
      land(() => {
        hold(reply)
        // The reply is newer than any progress that came before it was asked for.
        progress.dropUpTo(seen)
      })
    })
  }

  async function loadCatalog(filter: string): Promise<void> {
    await catalogRead.run(async ({ current, land }) => {
      const list = await fetchCatalog(filter, current)
      land(() => {
        catalog.value = list
        catalogFilter.value = filter
      })
    })
  }

  async function applyConfig(patch: ModelStoreSettingsPatch): Promise<void> {
    error.value = null
    const seen = progress.mark()
    await busy.track(Object.keys(patch), async () => {
      try {
        const asked = order.ask()
        const reply = (await modelsConfigSet(patch)) as ModelsState
        asked.land(() => {
          hold(reply)
          progress.dropUpTo(seen)
        })
      } catch (failure) {
        error.value = failureText(failure, { timedOut: MODELS_TEXT.saveTimedOut })
      }
    })
  }

  /** A model with a vision file brings that file first; without it in the catalog nothing is sent. */
  async function pull(entry: CatalogRef): Promise<void> {
    error.value = null
    await busy.track([`pull:${entry.digest}`], async () => {
      try {
        const visionDigest = entry.mmproj_digest ?? ''
        if (visionDigest !== '') {
          const vision =
            (catalog.value ?? []).find((other) => other.digest === visionDigest) ??
            (await fetchCatalog('')).find((other) => other.digest === visionDigest)
          if (!vision) {
            error.value = visionMissingMessage(entry.name)
            return
          }
          if (!residentDigests.value.has(vision.digest) && !inFlightDigests.value.has(vision.digest)) {
            await modelsPull(vision)
          }
        }
        await modelsPull(entry)
        await load()
      } catch (failure) {
        error.value = failureText(failure, { timedOut: MODELS_TEXT.pullTimedOut })
      }
    })
  }

  async function removeOrCancel(digest: string, cancelOnly: boolean): Promise<void> {
    error.value = null
    await busy.track([`${cancelOnly ? 'cancel' : 'remove'}:${digest}`], async () => {
      try {
        await modelsRm(digest, cancelOnly)
        await load()
      } catch (failure) {
        error.value = failureText(failure, {
          timedOut: cancelOnly ? MODELS_TEXT.cancelTimedOut : MODELS_TEXT.removeTimedOut,
        })
      }
    })
  }
  const remove = (digest: string) => removeOrCancel(digest, false)
  const cancelPull = (digest: string) => removeOrCancel(digest, true)

  async function inspectCleanup(): Promise<void> {
    error.value = null
    pruned.value = null
    await busy.track(['cleanup'], async () => {
      try {
        pruneable.value = (await modelsPrune(true, 0)) as CleanupResult
      } catch (failure) {
        error.value = failureText(failure, { timedOut: MODELS_TEXT.inspectTimedOut })
      }
    })
  }

  async function cleanUp(): Promise<void> {
    error.value = null
    await busy.track(['cleanup'], async () => {
      try {
        pruned.value = (await modelsPrune(false, 0)) as CleanupResult
        pruneable.value = null
        await load()
      } catch (failure) {
        error.value = failureText(failure, { timedOut: MODELS_TEXT.cleanUpTimedOut })
      }
    })
  }

  function cancelCleanup(): void {
    pruneable.value = null
  }

  // A burst of events costs one reload under way and one after it, at most one a spacing.
  const reloadOnEvent = coalescedReload(load, { spacing: LIVE_SPACING_MS })

  function onModelStateEvent(event: JsonObject): void {
    if (state.value && event.reason === 'pull_progress') progress.take(event)
    else void reloadOnEvent()
  }

  return {
    state, loading, saving, error, catalog, catalogFilter, catalogLoading, catalogError, pruneable, pruned,
    isBusy: busy.isBusy, residentDigests, inFlightDigests, catalogView, recentFailures,
    load, loadCatalog, applyConfig, pull, remove, cancelPull, inspectCleanup, cleanUp, cancelCleanup,
    onModelStateEvent,
  }
})
