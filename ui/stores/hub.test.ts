import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { defineComponent } from 'vue'
import { EVENTS } from '@/ipc'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { useConnectionStore } from './connection'
import { subscribeBridge } from './hub'
import { useApprovalsStore } from './queues'
import { recordHubStores, resetEventRoutes, type Received } from './testing'

const Root = defineComponent({
  setup() {
    subscribeBridge()
    return () => null
  },
})

let fake: FakeShell
let pinia: Pinia
let log: Received[]

const approval = (id: string) => ({ invocation_id: id, capability: 'fs.read' })
const hostAction = (id: string) => ({ request_id: id, action: 'update_agent' })
const signIn = (id: string) => ({ sign_in_id: id, choices: [1, 2] })
const keeper = (id: string) => ({ id, title: 'Key' })

function scriptSnapshot(lists: { approvals?: unknown[]; hostActions?: unknown[]; signIns?: unknown[]; keeper?: unknown[] } = {}) {
  fake
    .reply('get_bridge_state', { state: 'disconnected', detail: 'socket missing' })
    .reply('list_pending_approvals', lists.approvals ?? [])
    .reply('list_pending_host_actions', lists.hostActions ?? [])
    .reply('list_pending_sign_ins', lists.signIns ?? [])
    .reply('list_pending_keeper_requests', lists.keeper ?? [])
}

function mountRoot() {
  return mount(Root, { global: { plugins: [pinia] } })
}

beforeEach(() => {
  fake = installFakeShell()
  pinia = createPinia()
  setActivePinia(pinia)
  log = []
  recordHubStores(log)
})
afterEach(() => {
  resetEventRoutes()
  removeFakeShell()
})

describe('subscribeBridge', () => {
  it.each([
    [EVENTS.approvalRequest, approval('a1'), ['approvals', 'enqueueAll', [approval('a1')]]],
    [EVENTS.approvalResolved, { invocation_id: 'a1' }, ['approvals', 'dismiss', 'a1']],
    [EVENTS.hostActionRequest, hostAction('h1'), ['hostActions', 'enqueueAll', [hostAction('h1')]]],
    [EVENTS.hostActionResolved, { request_id: 'h1' }, ['hostActions', 'dismiss', 'h1']],
    [EVENTS.keeperRequest, keeper('k1'), ['keeperPrompts', 'enqueueAll', [keeper('k1')]]],
    [EVENTS.keeperResolved, { id: 'k1' }, ['keeperPrompts', 'dismiss', 'k1']],
    [EVENTS.signInRequest, signIn('s1'), ['signIns', 'enqueueAll', [signIn('s1')]]],
    [EVENTS.signInResolved, { sign_in_id: 's1' }, ['signIns', 'resolved', 's1']],
    [EVENTS.invocationFinished, { any: 1 }, ['activity', 'onInvocationFinished', undefined]],
    [EVENTS.netState, { reason: 'n' }, ['net', 'onNetStateEvent', { reason: 'n' }]],
    [EVENTS.serveState, { reason: 's' }, ['serve', 'onServeStateEvent', { reason: 's' }]],
    [EVENTS.meshState, { reason: 'm' }, ['mesh', 'onMeshStateEvent', { reason: 'm' }]],
    [EVENTS.modelState, { reason: 'd' }, ['models', 'onModelStateEvent', { reason: 'd' }]],
    [EVENTS.poolState, { reason: 'p' }, ['pool', 'onPoolStateEvent', { reason: 'p' }]],
  ])('hands %s to its store', async (event, payload, received) => {
    scriptSnapshot()
    mountRoot()
    await flushPromises()
    fake.emit(event, payload)
    await flushPromises()
    expect(log).toEqual([received])
  })

  it('hands the requests of one delivery to their queue together, in order with the resolved events among them', async () => {
    scriptSnapshot()
    mountRoot()
    await flushPromises()
    fake.emit(EVENTS.approvalRequest, approval('a1'))
    fake.emit(EVENTS.approvalRequest, approval('a2'))
    fake.emit(EVENTS.signInRequest, signIn('s1'))
    fake.emit(EVENTS.approvalResolved, { invocation_id: 'a1' })
    fake.emit(EVENTS.approvalRequest, approval('a3'))
    fake.emit(EVENTS.approvalRequest, approval('a4'))
    await flushPromises()
    // Each queue keeps its own order; the queues are apart.
    expect(log.filter(([store]) => store === 'approvals')).toEqual([
      ['approvals', 'enqueueAll', [approval('a1'), approval('a2')]],
      ['approvals', 'dismiss', 'a1'],
      ['approvals', 'enqueueAll', [approval('a3'), approval('a4')]],
    ])
    expect(log.filter(([store]) => store === 'signIns')).toEqual([['signIns', 'enqueueAll', [signIn('s1')]]])
  })

  it('feeds the bridge and session states to the connection store', async () => {
    scriptSnapshot()
    fake.reply('get_status', { session_state: 'connected', version: '1' })
    mountRoot()
    await flushPromises()
    const connection = useConnectionStore()

    fake.emit(EVENTS.bridgeState, { state: 'connected' })
    await flushPromises()
    fake.emit(EVENTS.sessionState, { state: 'revoked' })
    expect(connection.bridgeState).toBe('connected')
    expect(connection.sessionState).toBe('revoked')

    fake.emit(EVENTS.bridgeState, { state: 'nonsense' })
    fake.emit(EVENTS.bridgeState, null)
    expect(connection.bridgeState).toBe('connected')
  })

  it('applies the start-up snapshot: the bridge state, then every listed request in list order', async () => {
    scriptSnapshot({
      approvals: [approval('a1'), approval('a2')],
      hostActions: [hostAction('h1')],
      signIns: [signIn('s1')],
      keeper: [keeper('k1')],
    })
    mountRoot()
    await flushPromises()

    const connection = useConnectionStore()
    expect(connection.bridgeState).toBe('disconnected')
    expect(connection.bridgeDetail).toBe('socket missing')
    expect(log).toEqual([
      ['approvals', 'enqueueListed', [approval('a1'), approval('a2')]],
      ['hostActions', 'enqueueListed', [hostAction('h1')]],
      ['signIns', 'enqueueListed', [signIn('s1')]],
      ['keeperPrompts', 'enqueueListed', [keeper('k1')]],
    ])
  })

  it('counts a failed key-holder list as empty', async () => {
    scriptSnapshot({ approvals: [approval('a1')] })
    fake.fail('list_pending_keeper_requests', { code: 'unknown', message: 'no keeper' })
    mountRoot()
    await flushPromises()
    expect(useConnectionStore().bridgeState).toBe('disconnected')
    expect(log).toEqual([['approvals', 'enqueueListed', [approval('a1')]]])
  })

  it('abandons the whole snapshot when another list fails, and keeps listening', async () => {
    scriptSnapshot({ approvals: [approval('a1')] })
    fake.fail('list_pending_sign_ins', { code: 'bridge_timeout', message: 'late' })
    mountRoot()
    await flushPromises()
    expect(useConnectionStore().bridgeState).toBe('connecting')
    expect(log).toEqual([])

    fake.emit(EVENTS.approvalRequest, approval('a9'))
    await flushPromises()
    expect(log).toEqual([['approvals', 'enqueueAll', [approval('a9')]]])
  })

  it('does not bring back a request resolved, or a bridge state replaced, while the snapshot was read', async () => {
    scriptSnapshot()
    const bridge = deferred()
    fake.replyWith('get_bridge_state', () => bridge.promise)
    fake.reply('list_pending_approvals', [approval('a1'), approval('a2')])
    fake.reply('list_pending_sign_ins', [signIn('s1')])
    fake.reply('get_status', {})
    mountRoot()
    await flushPromises()

    // Newer than anything the snapshot holds:
    fake.emit(EVENTS.approvalResolved, { invocation_id: 'a1' })
    fake.emit(EVENTS.signInResolved, { sign_in_id: 's1' })
    fake.emit(EVENTS.bridgeState, { state: 'connected' })
    bridge.resolve({ state: 'connecting' })
    await flushPromises()

    expect(useConnectionStore().bridgeState).toBe('connected')
    expect(log.filter(([, action]) => action.startsWith('enqueue'))).toEqual([['approvals', 'enqueueListed', [approval('a2')]]])
  })

  it('applies nothing when the window goes away before the snapshot answers', async () => {
    scriptSnapshot({ approvals: [approval('a1')] })
    const bridge = deferred()
    fake.replyWith('get_bridge_state', () => bridge.promise)
    const wrapper = mountRoot()
    await flushPromises()
    wrapper.unmount()
    bridge.resolve({ state: 'connected' })
    await flushPromises()
    expect(useConnectionStore().bridgeState).toBe('connecting')
    expect(log).toEqual([])
  })

  it('removes all its listeners when the window goes away', async () => {
    scriptSnapshot()
    const wrapper = mountRoot()
    await flushPromises()
    const hubEvents = Object.values(EVENTS).filter((e) => e !== EVENTS.navigate && e !== EVENTS.lab)
    expect(hubEvents.map((e) => fake.listenerCount(e))).toEqual(hubEvents.map(() => 1))
    wrapper.unmount()
    await flushPromises()
    expect(hubEvents.map((e) => fake.listenerCount(e))).toEqual(hubEvents.map(() => 0))
  })

  it('feeds the real request queues, each made by its first request', async () => {
    pinia = createPinia()
    setActivePinia(pinia)
    scriptSnapshot({ approvals: [approval('a1')] })
    mountRoot()
    await flushPromises()
    fake.emit(EVENTS.approvalRequest, approval('a2'))
    await flushPromises()
    expect(useApprovalsStore().queue.map((entry) => entry.request.invocation_id)).toEqual(['a1', 'a2'])
    expect(useConnectionStore().bridgeState).toBe('disconnected')
  })
})
