import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, defineStore, setActivePinia, type Pinia } from 'pinia'
import { defineComponent, ref } from 'vue'
import { EVENTS } from '@/ipc'
import { flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { subscribeBridge } from '@/stores'
import { eventRoutes, routeEvent } from '@/stores/registry'
import { PAGE_MANIFEST } from './manifest'

// What the main window's entry imports: every feature's routing.
import.meta.glob('./*/events.ts', { eager: true })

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
})
