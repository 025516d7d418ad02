// The model lab's raw service events, each handed to the store of its kind.
import { EVENTS, type JsonObject } from '@/ipc'
import { routeEvent } from '@/stores/registry'
import { useStudioStore } from '@/views/studio/studioStore'
import { useTrainingStore } from '@/views/training/trainingStore'
import { useLibraryStore } from './libraryStore'

export interface LabStores {
  studio: { onLabEvent(event: JsonObject): void; loadModels(): unknown }
  /** Jobs by id; the router reads a job's state before the store takes an event. */
  training: { onLabEvent(event: JsonObject): void; readonly jobs: ReadonlyMap<string, { state?: unknown }> }
  library: { onLabEvent(event: JsonObject): void }
}

const record = (value: unknown): Record<string, unknown> | undefined =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : undefined

/** Hands one lab event to the store of its kind; a store is looked up only when its kind arrives. */
export function routeLabEvent(event: JsonObject, stores: { [K in keyof LabStores]: () => LabStores[K] }): void {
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

routeEvent(EVENTS.lab, (payload) =>
  routeLabEvent(payload, { studio: useStudioStore, training: useTrainingStore, library: useLibraryStore }),
)
