// Going from page to page while the service sends events leaves nothing
// behind: no listeners on the window, the document or the shell, no timers,
// no observers, once a page is gone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { EVENTS } from '@/ipc'
import { flushPromises } from '@/ipc/testing'
import { useNavStore } from '@/stores'
import { PAGE_IDS } from '@/stores'
import { useViewTests } from '@/views/testing'
import App from './App.vue'

import.meta.glob('../../views/*/events.ts', { eager: true })

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

/** Listeners added and not removed, on the window and the document. */
function countListeners() {
  const live = new Map<EventTarget, Map<string, Set<unknown>>>()
  const patched: [EventTarget, EventTarget['addEventListener'], EventTarget['removeEventListener']][] = []
  for (const target of [window, document, document.documentElement, document.body] as EventTarget[]) {
    const add = target.addEventListener
    const remove = target.removeEventListener
    patched.push([target, add, remove])
    live.set(target, new Map())
    target.addEventListener = function (type: string, listener: unknown, options?: unknown) {
      const byType = live.get(target)!
      if (!byType.has(type)) byType.set(type, new Set())
      byType.get(type)!.add(listener)
      return add.call(this, type, listener as EventListener, options as AddEventListenerOptions)
    }
    target.removeEventListener = function (type: string, listener: unknown, options?: unknown) {
      live.get(target)!.get(type)?.delete(listener)
      return remove.call(this, type, listener as EventListener, options as EventListenerOptions)
    }
  }
  return {
    count: () => [...live.values()].reduce((n, byType) => n + [...byType.values()].reduce((m, set) => m + set.size, 0), 0),
    restore: () => {
      for (const [target, add, remove] of patched) {
        target.addEventListener = add
        target.removeEventListener = remove
      }
    },
  }
}

/** Observers made and not disconnected. */
function countObservers() {
  const live = new Set<unknown>()
  const originals: [string, unknown][] = []
  for (const name of ['ResizeObserver', 'IntersectionObserver', 'MutationObserver'] as const) {
    const Original = (globalThis as Record<string, unknown>)[name] as (new (...a: unknown[]) => { disconnect(): void }) | undefined
    originals.push([name, Original])
    const Tracked = class {
      private inner: { disconnect(): void; observe?: (...a: unknown[]) => void; unobserve?: (...a: unknown[]) => void } | null
      constructor(...args: unknown[]) {
        this.inner = Original ? new Original(...args) : null
        live.add(this)
      }
      observe(...args: unknown[]) {
        this.inner?.observe?.(...args)
      }
      unobserve(...args: unknown[]) {
        this.inner?.unobserve?.(...args)
      }
      takeRecords() {
        return []
      }
      disconnect() {
        this.inner?.disconnect()
        live.delete(this)
      }
    }
    ;(globalThis as Record<string, unknown>)[name] = Tracked
  }
  return {
    count: () => live.size,
    restore: () => {
      for (const [name, original] of originals) (globalThis as Record<string, unknown>)[name] = original
    },
  }
}

function scriptService() {
  fake
    .reply('get_bridge_state', { state: 'connected' })
    .reply('list_pending_approvals', [])
    .reply('list_pending_host_actions', [])
    .reply('list_pending_sign_ins', [])
    .reply('list_pending_keeper_requests', [])
    .reply('take_pending_navigate', null)
    .reply('daemon_status', { reachable: true, installed: true, binary: { source: 'bundled' } })
    .reply('get_status', { session_state: 'connected', enrolled: true })
}

/** A second of a busy service, in small. */
function eventsFlow(round: number) {
  fake.emit(EVENTS.sessionState, { state: 'connected' })
  fake.emit(EVENTS.invocationFinished, { invocation_id: `i${round}`, capability: 'fs.read', outcome: 'ok', prompted_user: false })
  fake.emit(EVENTS.netState, { enabled: true, running_attempts: round % 3 })
  fake.emit(EVENTS.serveState, { enabled: true, channel: 'open' })
  fake.emit(EVENTS.meshState, { enabled: true })
  fake.emit(EVENTS.modelState, { reason: 'pull_progress', in_flight: [] })
  fake.emit(EVENTS.poolState, { enabled: true, plans: 0, holding: 0 })
  fake.emit(EVENTS.approvalRequest, { invocation_id: `a${round}`, prompt_timeout_seconds: 30 })
  fake.emit(EVENTS.approvalResolved, { invocation_id: `a${round}` })
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
  scriptService()
})
afterEach(() => {
  vi.useRealTimers()
})

describe('page visits', () => {
  it('leave no listeners, timers or observers behind, however often the pages change', async () => {
    const listeners = countListeners()
    const observers = countObservers()
    try {
      wrapper = view.mount(App)
      const nav = useNavStore()
      let round = 0
      const visitAll = async () => {
        for (const id of PAGE_IDS) {
          nav.openTab(id)
          await vi.dynamicImportSettled()
          await flushPromises()
          eventsFlow(round++)
          await vi.advanceTimersByTimeAsync(50)
          await flushPromises()
        }
        nav.openTab('status')
        await flushPromises()
      }
      // The first round makes what lives as long as the window: stores, their routes.
      await visitAll()
      const after = () => ({
        listeners: listeners.count(),
        observers: observers.count(),
        timers: vi.getTimerCount(),
        shell: Object.values(EVENTS).map((event) => fake.listenerCount(event)),
      })
      const baseline = after()
      for (let i = 0; i < 4; i++) await visitAll()
      const now = after()
      expect({ ...now, timers: 0 }).toEqual({ ...baseline, timers: 0 })
      expect(now.timers).toBeLessThanOrEqual(baseline.timers)
    } finally {
      listeners.restore()
      observers.restore()
    }
  }, 120_000)
})
