import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { defineComponent } from 'vue'
import { EVENTS, type JsonObject } from '@/ipc'
import { flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { routeLabEvent, subscribeLab, type LabStores } from './lab'
import { resetFeatureStores, useFeatureStores } from './testing'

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
    routeLabEvent({ event: name }, stores)
    expect(stores[store].onLabEvent).toHaveBeenCalledWith({ event: name })
  })

  it('ignores other names and events without one', () => {
    const stores = labStores()
    routeLabEvent({ event: 'mesh.state' }, stores)
    routeLabEvent({}, stores)
    routeLabEvent(null as unknown as JsonObject, stores)
    for (const store of [stores.studio, stores.training, stores.library]) expect(store.onLabEvent).not.toHaveBeenCalled()
  })

  it('refreshes the studio models once when a training finishes with its model imported', () => {
    const stores = labStores()
    routeLabEvent({ event: 'train.state', job: { id: 'j1', state: 'running' } }, stores)
    routeLabEvent(finished(true), stores)
    routeLabEvent(finished(true), stores)
    expect(stores.training.onLabEvent).toHaveBeenCalledTimes(3)
    expect(stores.studio.loadModels).toHaveBeenCalledTimes(1)
  })

  it('does not refresh for a finished training whose model was not imported', () => {
    const stores = labStores()
    routeLabEvent(finished(false), stores)
    routeLabEvent({ event: 'train.state', job: { id: 'j2', state: 'done', result: { imported: false } } }, stores)
    expect(stores.studio.loadModels).not.toHaveBeenCalled()
  })
})

describe('subscribeLab', () => {
  let fake: FakeShell
  beforeEach(() => {
    fake = installFakeShell()
  })
  afterEach(() => {
    resetFeatureStores()
    removeFakeShell()
  })

  it('routes lab events while the window lives and stops when it goes', async () => {
    const stores = labStores()
    useFeatureStores({ studio: () => stores.studio, training: () => stores.training, library: () => stores.library })
    const Root = defineComponent({
      setup() {
        subscribeLab()
        return () => null
      },
    })
    const wrapper = mount(Root, { global: { plugins: [createPinia()] } })
    await flushPromises()

    fake.emit(EVENTS.lab, { event: 'publish.state' })
    expect(stores.library.onLabEvent).toHaveBeenCalledTimes(1)
    wrapper.unmount()
    await flushPromises()
    expect(fake.listenerCount(EVENTS.lab)).toBe(0)
  })
})
