import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { EVENTS, type JsonObject } from '@/ipc'
import { eventRoutes } from '@/stores/registry'
import { useStudioStore } from '@/views/studio/studioStore'
import { useTrainingStore } from '@/views/training/trainingStore'
import { useLibraryStore } from './libraryStore'
import { routeLabEvent, type LabStores } from './events'

// What the main window's entry imports: each lab page lends its store.
import '@/views/studio/events'
import '@/views/training/events'
import '@/views/library/events'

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
  ] as const)('hands %s to the %s store alone', (name, store) => {
    const stores = labStores()
    routeLabEvent({ event: name }, lookups(stores))
    expect(stores[store].onLabEvent).toHaveBeenCalledWith({ event: name })
    for (const [other, taker] of Object.entries(stores)) if (other !== store) expect(taker.onLabEvent).not.toHaveBeenCalled()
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

  const deliver = (payload: unknown) => {
    for (const route of eventRoutes().get(EVENTS.lab) ?? []) route(payload as JsonObject)
  }

  it.each([
    ['studio.run', useStudioStore],
    ['train.metric', useTrainingStore],
    ['publish.state', useLibraryStore],
  ] as const)('hands %s through the hub to the store its page lent', (name, useStore) => {
    const taken = vi.spyOn(useStore(), 'onLabEvent').mockImplementation(() => {})
    deliver({ event: name })
    expect(taken).toHaveBeenCalledWith({ event: name })
  })

  it('refreshes the real studio store when the real training store takes a finished import', () => {
    const loads = vi.spyOn(useStudioStore(), 'loadModels').mockResolvedValue()
    deliver({ event: 'train.state', job: { id: 'j1', state: 'running' } })
    deliver(finished(true))
    expect(useTrainingStore().jobs.get('j1')?.state).toBe('done')
    expect(loads).toHaveBeenCalledTimes(1)
  })
})
