// The model lab's raw service events, each handed to the store of its kind.
// Each lab page lends its store from its own `events.ts`, so this shared
// module reads no page.
import { EVENTS, type JsonObject } from '@/ipc'
import { routeEvent } from '@/stores/registry'

export interface LabStores {
  studio: { onLabEvent(event: JsonObject): void; loadModels(): unknown }
  /** Jobs by id; the router reads a job's state before the store takes an event. */
  training: { onLabEvent(event: JsonObject): void; readonly jobs: ReadonlyMap<string, { state?: unknown }> }
  library: { onLabEvent(event: JsonObject): void }
}

export type LabStoreLookups = { [K in keyof LabStores]: () => LabStores[K] }

const record = (value: unknown): Record<string, unknown> | undefined =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : undefined

/** Hands one lab event to the store of its kind; a store is looked up only when its kind arrives. */
export function routeLabEvent(event: JsonObject, stores: LabStoreLookups): void {
  const name = typeof event?.event === 'string' ? event.event : ''
  if (name.startsWith('studio.')) {
    stores.studio().onLabEvent(event)
  } else if (name.startsWith('train.')) {
    const training = stores.training()
    const job = record(event.job)
    const isState = name === 'train.state'
    const jobId = job?.id
    const previous = isState && typeof jobId === 'string' ? training.jobs.get(jobId)?.state : undefined
    training.onLabEvent(event)
    // A training that just finished with its model imported (the service
    // describes the imported model in a record) adds a model to the studio.
    if (isState && job?.state === 'done' && previous !== 'done' && record(record(job.result)?.imported)) {
      stores.studio().loadModels()
    }
  } else if (name.startsWith('publish.')) {
    stores.library().onLabEvent(event)
  }
}

const lent = new Map<keyof LabStores, () => unknown>()

/** A lab page's `events.ts` lends the router its store. */
export function lendLabStore<K extends keyof LabStores>(kind: K, lookup: LabStoreLookups[K]): void {
  lent.set(kind, lookup)
}

function lookup<K extends keyof LabStores>(kind: K): () => LabStores[K] {
  return () => {
    const found = lent.get(kind)
    // The lab's pages load their events.ts together, before the first lab event is delivered.
    if (!found) throw new Error(`no ${kind} store was lent to the lab router`)
    return found() as LabStores[K]
  }
}

const stores: LabStoreLookups = { studio: lookup('studio'), training: lookup('training'), library: lookup('library') }

routeEvent(EVENTS.lab, (payload) => routeLabEvent(payload, stores))
