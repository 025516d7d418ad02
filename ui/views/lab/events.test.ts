import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { EVENTS, type JsonObject } from '@/ipc'
import { eventRoutes } from '@/stores/registry'
import { useLibraryStore } from './libraryStore'
import { routeLabEvent, type LabStores } from './events'

function labStores() {
  const jobs = new Map<string, { state?: unknown }>()
  return {
    studio: { onLabEvent: vi.fn(), loadModels: vi.fn() },
    // Like the real store, it keeps the job record of every train.state.
    training: {
      jobs,
      onLabEvent: vi.fn((event: JsonObject) => {
        const job = event.job as { id: string; state: string }
        if (event.event === 'train.state') jobs.set(job.id, job)
      }),
    },
    library: { onLabEvent: vi.fn() },
  } satisfies LabStores
}

const lookups = (stores: LabStores) => ({ studio: () => stores.studio, training: () => stores.training, library: () => stores.library })

// The service reports an imported model as a record of it, absent otherwise.
const finished = (imported: boolean) => ({
  event: 'train.state',
  job: { id: 'j1', state: 'done', result: imported ? { imported: { name: 'tuned-1', digest: 'sha256:1' } } : {} },
})

describe('routeLabEvent', () => {
  it.each([
    ['studio.run', 'studio'],
    ['train.metric', 'training'],
    ['publish.state', 'library'],
  ] as const)('hands %s to the %s store', (name, store) => {
    const stores = labStores()
    routeLabEvent({ event: name }, lookups(stores))
    expect(stores[store].onLabEvent).toHaveBeenCalledWith({ event: name })
  })

  it('ignores other names and events without one', () => {
    const stores = labStores()
    routeLabEvent({ event: 'mesh.state' }, lookups(stores))
    routeLabEvent({}, lookups(stores))
    routeLabEvent(null as unknown as JsonObject, lookups(stores))
    for (const store of [stores.studio, stores.training, stores.library]) expect(store.onLabEvent).not.toHaveBeenCalled()
  })

  it('refreshes the studio models once when a training finishes with its model imported', () => {
    const stores = labStores()
    routeLabEvent({ event: 'train.state', job: { id: 'j1', state: 'running' } }, lookups(stores))
    routeLabEvent(finished(true), lookups(stores))
    routeLabEvent(finished(true), lookups(stores))
    expect(stores.training.onLabEvent).toHaveBeenCalledTimes(3)
    expect(stores.studio.loadModels).toHaveBeenCalledTimes(1)
  })

  it('does not refresh for a finished training whose model was not imported', () => {
    const stores = labStores()
    routeLabEvent(finished(false), lookups(stores))
    routeLabEvent({ event: 'train.state', job: { id: 'j2', state: 'done', result: { imported: false } } }, lookups(stores))
    expect(stores.studio.loadModels).not.toHaveBeenCalled()
  })
})

describe('the lab route', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('hands lab events through the hub to the feature stores', () => {
    const library = useLibraryStore()
    const taken = vi.spyOn(library, 'onLabEvent').mockImplementation(() => {})
    for (const deliver of eventRoutes().get(EVENTS.lab) ?? []) deliver({ event: 'publish.state' })
    expect(taken).toHaveBeenCalledWith({ event: 'publish.state' })
  })
})
