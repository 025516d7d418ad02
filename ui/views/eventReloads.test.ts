// Every store that reloads on a service event: a burst of events costs the
// reload under way and one after it, and the last event is always followed by
// a reload that started after it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { EVENT_RELOAD_SPACING_MS, useActivityStore } from './activity/activityStore'
import { useModelsStore } from './lending/modelsStore'
import { useNetStore } from './lending/netStore'
import { usePoolStore } from './lending/poolStore'
import { useServeStore } from './lending/serveStore'
import { useLibraryStore } from './lab/libraryStore'
import { useMeshStore } from './network/meshStore'

let fake: FakeShell

beforeEach(() => {
  vi.useFakeTimers()
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => {
  removeFakeShell()
  vi.useRealTimers()
})

/** Ends a reload and lets the time pass that a store may keep between two. */
async function answer(reply: ReturnType<typeof deferred>, value: unknown) {
  reply.resolve(value)
  await flushPromises()
  await vi.advanceTimersByTimeAsync(EVENT_RELOAD_SPACING_MS)
}

const BURST = 20

const cases: [name: string, command: string, reply: unknown, event: (i: number) => void][] = [
  ['activity', 'recent_audit', [], () => useActivityStore().onInvocationFinished()],
  ['net', 'net_get', { config: { enabled: true } }, () => useNetStore().onNetStateEvent({ enabled: true })],
  ['serve', 'serve_get', { config: { enabled: true } }, () => useServeStore().onServeStateEvent({ enabled: true })],
  ['mesh', 'mesh_get', { config: { enabled: true } }, () => useMeshStore().onMeshStateEvent({ enabled: true })],
  ['models', 'models_list', { resident: [] }, () => useModelsStore().onModelStateEvent({ reason: 'pulled' })],
  ['pool', 'pool_get', { config: { enabled: true }, plans: [], holding: [] }, (i) =>
    usePoolStore().onPoolStateEvent({ enabled: true, plans: i, holding: 0 })],
  ['library', 'publish_list', { jobs: [], published: [] }, (i) =>
    useLibraryStore().onLabEvent({ event: 'publish.state', job: { id: `p${i}`, state: 'done', model: { name: `m${i}` } } })],
]

describe('reloads that events ask for', () => {
  it.each(cases)('%s: a burst during a reload costs one more, started after the last event', async (_, command, reply, event) => {
    const replies: ReturnType<typeof deferred>[] = []
    fake.replyWith(command, () => {
      const held = deferred()
      replies.push(held)
      return held.promise
    })
    for (let i = 1; i <= BURST; i++) event(i)
    expect(fake.callsOf(command)).toHaveLength(1)

    await answer(replies[0], reply)
    expect(fake.callsOf(command)).toHaveLength(2)
    // More events while the second runs: one more after it, no more.
    for (let i = BURST + 1; i <= 2 * BURST; i++) event(i)
    await answer(replies[1], reply)
    expect(fake.callsOf(command)).toHaveLength(3)
    await answer(replies[2], reply)
    expect(fake.callsOf(command)).toHaveLength(3)
  })
})
