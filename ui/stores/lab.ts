// The main window's router of the model lab's raw service events.
import type { JsonObject } from '@/ipc'
import { onLab } from '@/ipc'
import { featureStores, type LibraryLabFeed, type StudioLabFeed, type TrainingLabFeed } from './featureStores'
import { unlistenOnUnmount } from './lifetime'

export interface LabStores {
  studio?: StudioLabFeed
  training?: TrainingLabFeed
  library?: LibraryLabFeed
}

const record = (value: unknown): Record<string, unknown> | undefined =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : undefined

/** Hands one lab event to the store of its kind. */
export function routeLabEvent(event: JsonObject, stores: LabStores): void {
  const name = typeof event?.event === 'string' ? event.event : ''
  if (name.startsWith('studio.')) {
    stores.studio?.onLabEvent(event)
  } else if (name.startsWith('train.')) {
    const job = record(event.job)
    const isState = name === 'train.state'
    const jobId = job?.id
    const previous = isState && typeof jobId === 'string' ? stores.training?.jobs.get(jobId)?.state : undefined
    stores.training?.onLabEvent(event)
    // A training that just finished with its model imported (the service
    // describes the imported model in a record) adds a model to the studio.
    if (isState && job?.state === 'done' && previous !== 'done' && record(record(job.result)?.imported)) {
      stores.studio?.loadModels()
    }
  } else if (name.startsWith('publish.')) {
    stores.library?.onLabEvent(event)
  }
}

/** Call in the setup of the main window's root component. */
export function subscribeLab(): void {
  // Looked up per event, so a lab store is made by its first event.
  const stores: LabStores = {
    get studio() {
      return featureStores.studio?.()
    },
    get training() {
      return featureStores.training?.()
    },
    get library() {
      return featureStores.library?.()
    },
  }
  unlistenOnUnmount([onLab((payload) => routeLabEvent(payload, stores))])
}
