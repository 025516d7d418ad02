import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { EVENTS, type JsonObject } from '@/ipc'
import { eventRoutes } from '@/stores/registry'
import { useStudioStore } from '@/views/studio/studioStore'
import { takeTrainEvent, type TrainingEvents } from '@/views/training/events'
import { useTrainingStore } from '@/views/training/trainingStore'
import { useLibraryStore } from './libraryStore'

// What the main window's entry imports: each lab page's own routing.
import '@/views/studio/events'
import '@/views/training/events'
import '@/views/library/events'

// Like the real store, it keeps the job record of every train.state.
function trainingStore() {
  const jobs = new Map<string, { state?: unknown }>()
  return {
    jobs,
    onLabEvent: vi.fn((event: JsonObject) => {
      const job = event.job as { id: string; state: string }
      if (event.event === 'train.state') jobs.set(job.id, job)
    }),
  } satisfies TrainingEvents
}

// The service reports an imported model as a record of it, absent otherwise.
const finished = (imported: boolean) => ({
  event: 'train.state',
  job: { id: 'j1', state: 'done', result: imported ? { imported: { name: 'tuned-1', digest: 'sha256:1' } } : {} },
})

const deliver = (payload: unknown) => {
  for (const route of eventRoutes().get(EVENTS.lab) ?? []) route(payload as JsonObject)
}

describe('the lab routes', () => {
  beforeEach(() => setActivePinia(createPinia()))

  const takers = () => {
    const stores = { studio: useStudioStore(), training: useTrainingStore(), library: useLibraryStore() }
    return {
      studio: vi.spyOn(stores.studio, 'onLabEvent').mockImplementation(() => {}),
      training: vi.spyOn(stores.training, 'onLabEvent').mockImplementation(() => {}),
      library: vi.spyOn(stores.library, 'onLabEvent').mockImplementation(() => {}),
    }
  }

  it.each([
    ['studio.run', 'studio'],
    ['train.metric', 'training'],
    ['publish.state', 'library'],
  ] as const)('hand %s through the hub to the %s store alone', (name, store) => {
    const taken = takers()
    deliver({ event: name })
    expect(taken[store]).toHaveBeenCalledWith({ event: name })
    for (const [other, spy] of Object.entries(taken)) if (other !== store) expect(spy).not.toHaveBeenCalled()
  })

  it('ignore other names and events without one', () => {
    const taken = takers()
    deliver({ event: 'mesh.state' })
    deliver({})
    deliver(null)
    for (const spy of Object.values(taken)) expect(spy).not.toHaveBeenCalled()
  })

  it('refresh the studio models once when a training finishes with its model imported', () => {
    const loads = vi.spyOn(useStudioStore(), 'loadModels').mockResolvedValue()
    deliver({ event: 'train.state', job: { id: 'j1', state: 'running' } })
    deliver(finished(true))
    deliver(finished(true))
    expect(useTrainingStore().jobs.get('j1')?.state).toBe('done')
    expect(loads).toHaveBeenCalledTimes(1)
  })
})

describe('takeTrainEvent', () => {
  it('tells of an import once, after the store took the event', () => {
    const training = trainingStore()
    const imported = vi.fn(() => expect(training.jobs.get('j1')?.state).toBe('done'))
    takeTrainEvent({ event: 'train.state', job: { id: 'j1', state: 'running' } }, training, imported)
    takeTrainEvent(finished(true), training, imported)
    takeTrainEvent(finished(true), training, imported)
    expect(training.onLabEvent).toHaveBeenCalledTimes(3)
    expect(imported).toHaveBeenCalledTimes(1)
  })

  it('does not tell of a finished training whose model was not imported', () => {
    const training = trainingStore()
    const imported = vi.fn()
    takeTrainEvent(finished(false), training, imported)
    takeTrainEvent({ event: 'train.state', job: { id: 'j2', state: 'done', result: { imported: false } } }, training, imported)
    expect(imported).not.toHaveBeenCalled()
  })
})
