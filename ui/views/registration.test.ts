import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, defineStore, setActivePinia, type Pinia } from 'pinia'
import { defineComponent, ref } from 'vue'
import { EVENTS } from '@/ipc'
import { flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { subscribeBridge } from '@/stores'
import { eventRoutes, routeEvent, routeOnLoad } from '@/stores/registry'
import { PAGE_MANIFEST } from './manifest'

/** Consumers routed so far, over all events. */
const routedCount = () => [...eventRoutes().values()].reduce((sum, consumers) => sum + consumers.length, 0)

// Events the hub and the navigation take themselves.
const CORE_EVENTS: string[] = [
  EVENTS.bridgeState,
  EVENTS.sessionState,
  EVENTS.killSwitchChanged,
  EVENTS.approvalRequest,
  EVENTS.approvalResolved,
  EVENTS.hostActionRequest,
  EVENTS.hostActionResolved,
  EVENTS.keeperRequest,
  EVENTS.keeperResolved,
  EVENTS.signInRequest,
  EVENTS.signInResolved,
  EVENTS.navigate,
]

describe('feature event routing', () => {
  // What the main window loads with a page's first event: the page's events.ts.
  beforeAll(async () => {
    await Promise.all(PAGE_MANIFEST.map((row) => ('routes' in row ? row.routes() : undefined)))
  })

  it("reaches every feature's events.ts through the pages' rows", async () => {
    const routed = routedCount()
    await Promise.all(Object.values(import.meta.glob('./*/events.ts')).map((load) => load()))
    expect(routedCount()).toBe(routed)
  })

  it('gives every interface event a consumer: the core, or the feature of a page', () => {
    const byPages = new Set<string>(PAGE_MANIFEST.flatMap((row) => row.events))
    const orphans = Object.values(EVENTS).filter((event) => !CORE_EVENTS.includes(event) && !byPages.has(event))
    expect(orphans).toEqual([])
  })

  it.each(PAGE_MANIFEST.map((row) => [row.id, row.events] as const))(
    'routes every event the page %s consumes',
    (_id, events) => {
      const unrouted = events.filter((event) => !(eventRoutes().get(event)?.length ?? 0))
      expect(unrouted).toEqual([])
    },
  )
})

describe('a routed store', () => {
  let fake: FakeShell
  let pinia: Pinia
  let undo: () => void

  const useProbeStore = defineStore('registry-probe', () => {
    const received = ref<unknown[]>([])
    return { received, take: (payload: unknown) => received.value.push(payload) }
  })

  beforeEach(() => {
    fake = installFakeShell()
    for (const command of ['list_pending_approvals', 'list_pending_host_actions', 'list_pending_sign_ins', 'list_pending_keeper_requests']) {
      fake.reply(command, [])
    }
    fake.reply('get_bridge_state', { state: 'connected' }).reply('get_status', {})
    pinia = createPinia()
    setActivePinia(pinia)
    undo = routeEvent('kestrune://probe-state', (payload) => useProbeStore().take(payload))
  })
  afterEach(() => {
    undo()
    removeFakeShell()
  })

  it('is made by its first event, which it receives, and takes later ones in order', async () => {
    mount(defineComponent({ setup: () => (subscribeBridge(), () => null) }), { global: { plugins: [pinia] } })
    await flushPromises()
    expect(pinia.state.value['registry-probe']).toBeUndefined()

    fake.emit('kestrune://probe-state', { n: 1 })
    fake.emit('kestrune://probe-state', { n: 2 })
    expect(useProbeStore().received).toEqual([{ n: 1 }, { n: 2 }])
  })

  it('loaded with its first event, takes every event sent before and while it loads, in order', async () => {
    let undoRoute = () => {}
    const routes = vi.fn(async () => {
      undoRoute = routeEvent('kestrune://probe-lazy', (payload) => useProbeStore().take(payload.n))
    })
    const undoLazy = routeOnLoad(['kestrune://probe-lazy'], routes)
    try {
      mount(defineComponent({ setup: () => (subscribeBridge(), () => null) }), { global: { plugins: [pinia] } })
      await flushPromises()
      expect(routes).not.toHaveBeenCalled()

      fake.emit('kestrune://probe-lazy', { n: 1 })
      fake.emit('kestrune://probe-lazy', { n: 2 })
      expect(routes).toHaveBeenCalledTimes(1)
      expect(pinia.state.value['registry-probe']).toBeUndefined()
      await flushPromises()
      fake.emit('kestrune://probe-lazy', { n: 3 })
      expect(useProbeStore().received).toEqual([1, 2, 3])
      expect(routes).toHaveBeenCalledTimes(1)
    } finally {
      undoRoute()
      undoLazy()
    }
  })
})
