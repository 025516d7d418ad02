import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { defineComponent } from 'vue'
import { EVENTS } from '@/ipc'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { subscribeBridge } from '../hub'
import {
  OUTCOME_SHOWN_MS,
  PENDING_LIMIT,
  useApprovalsStore,
  useHostActionsStore,
  useKeeperPromptsStore,
  useSignInsStore,
} from './index'

const NOW = 1_700_000_000_000

const approval = (id: string, extra: Record<string, unknown> = {}) =>
  ({ invocation_id: id, capability: 'fs.read', risk: 'read_benign', prompt_timeout_seconds: 30, ...extra }) as never
const hostAction = (id: string, extra: Record<string, unknown> = {}) =>
  ({ request_id: id, action: 'update_agent', note: '', prompt_timeout_seconds: 30, ...extra }) as never
const keeper = (id: string, extra: Record<string, unknown> = {}) => ({ id, title: 'Key', timeout_seconds: 30, ...extra }) as never
const signIn = (id: string, extra: Record<string, unknown> = {}) =>
  ({ sign_in_id: id, choices: [7, 42, 3], expires_in_ms: 60_000, ...extra }) as never

let fake: FakeShell
let pinia: Pinia

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date', 'setTimeout', 'clearTimeout'] })
  fake = installFakeShell()
  pinia = createPinia()
  setActivePinia(pinia)
})
afterEach(() => {
  vi.useRealTimers()
  removeFakeShell()
})

describe('queue keys and deadlines', () => {
  const stores = {
    approvals: () => useApprovalsStore(),
    hostActions: () => useHostActionsStore(),
    keeperPrompts: () => useKeeperPromptsStore(),
    signIns: () => useSignInsStore(),
  }

  it.each([
    ['approvals', approval('a', { prompt_timeout_seconds: 30 }), 30_000],
    ['approvals', approval('a', { prompt_timeout_seconds: null }), 120_000],
    ['approvals', approval('a', { prompt_timeout_seconds: undefined }), 120_000],
    ['approvals', approval('a', { prompt_timeout_seconds: 0 }), 0],
    ['hostActions', hostAction('h', { prompt_timeout_seconds: 45 }), 45_000],
    ['hostActions', hostAction('h', { prompt_timeout_seconds: 0 }), 120_000],
    ['hostActions', hostAction('h', { prompt_timeout_seconds: undefined }), 120_000],
    ['keeperPrompts', keeper('k', { timeout_seconds: 0 }), 120_000],
    ['keeperPrompts', keeper('k', { timeout_seconds: 10 }), 10_000],
    ['signIns', signIn('s', { expires_in_ms: 5_000 }), 5_000],
  ] as const)('%s: %j is due %i ms after it was queued', (name, request, due) => {
    const store = stores[name]()
    store.enqueue(request)
    expect(store.queue).toEqual([{ request, receivedAtMs: NOW, deadlineMs: NOW + due }])
  })

  it('treats an approval with a zero time-out as out of time at once', () => {
    const store = useApprovalsStore()
    store.enqueue(approval('a', { prompt_timeout_seconds: 0 }))
    expect(store.isExpired(store.current!)).toBe(true)
    store.enqueue(approval('b', { prompt_timeout_seconds: 1 }))
    expect(store.isExpired(store.queue[1])).toBe(false)
    expect(store.isExpired(store.queue[1], NOW + 1000)).toBe(true)
  })

  it.each([[0], [-5], [undefined], ['soon']])('does not queue a sign-in with expires_in_ms %j', (left) => {
    const store = useSignInsStore()
    store.enqueue(signIn('s', { expires_in_ms: left }))
    expect(store.pendingCount).toBe(0)
  })

  it.each([
    ['approvals', approval('a'), approval('a', { description: 'again' })],
    ['hostActions', hostAction('h'), hostAction('h')],
    ['keeperPrompts', keeper('k'), keeper('k')],
    ['signIns', signIn('s'), signIn('s')],
  ] as const)('%s keeps the first of two requests with one key, in arrival order', (name, first, again) => {
    const store = stores[name]()
    store.enqueue(first)
    vi.advanceTimersByTime(10)
    store.enqueue(again)
    expect(store.queue.map((entry) => entry.request)).toEqual([first])
    expect(store.current!.receivedAtMs).toBe(NOW)
  })

  it('ignores a request record without a text key', () => {
    const store = useApprovalsStore()
    store.enqueue({ capability: 'fs.read' } as never)
    store.enqueue(approval(7 as never))
    expect(store.pendingCount).toBe(0)
  })
})

describe("a queue bounded like the program's pending list", () => {
  const ids = (store: { queue: { request: { invocation_id?: string } }[] }) => store.queue.map((e) => e.request.invocation_id)
  const many = (from: number, n: number) => Array.from({ length: n }, (_, i) => approval(`r${from + i}`))

  it('lets go of the oldest request, as the program does, however long the flood', () => {
    const store = useApprovalsStore()
    for (const request of many(0, PENDING_LIMIT + 500)) store.enqueue(request)
    expect(store.pendingCount).toBe(PENDING_LIMIT)
    expect(ids(store).slice(0, 2)).toEqual(['r500', 'r501'])
    expect(ids(store).at(-1)).toBe(`r${PENDING_LIMIT + 499}`)
  })

  it('counts a repeat as the program stores it: the request stays until its last copy is dropped', () => {
    const store = useApprovalsStore()
    store.enqueue(approval('a'))
    store.enqueue(approval('a'))
    for (const request of many(0, PENDING_LIMIT - 1)) store.enqueue(request)
    // The program now drops the first copy of "a" and keeps the second.
    expect(store.pendingCount).toBe(PENDING_LIMIT)
    expect(store.current!.request).toMatchObject({ invocation_id: 'a' })
    store.enqueue(approval('last'))
    expect(ids(store)[0]).toBe('r0')
    expect(store.pendingCount).toBe(PENDING_LIMIT)
  })

  it('keeps counting an answered request until the service resolves it, as the program does', async () => {
    fake.reply('respond_approval', { accepted: true })
    const store = useApprovalsStore()
    store.enqueue(approval('r0'))
    store.enqueue(approval('answered'))
    await store.respond('answered', 'deny')
    for (const request of many(1, PENDING_LIMIT - 1)) store.enqueue(request)
    // The program still holds the answered one, so its oldest entry had to go.
    expect(ids(store)[0]).toBe('r1')
    expect(store.pendingCount).toBe(PENDING_LIMIT - 1)

    // Once the service resolves it, the program has room again.
    store.dismiss('answered')
    store.enqueue(approval('next'))
    expect(ids(store)[0]).toBe('r1')
    expect(store.pendingCount).toBe(PENDING_LIMIT)
  })

  it('takes the start-up list as older than the requests that arrived while it was read', () => {
    const store = useApprovalsStore()
    store.enqueue(approval('during'))
    store.enqueueListed([...many(0, PENDING_LIMIT - 1), approval('during')])
    expect(store.pendingCount).toBe(PENDING_LIMIT)
    store.enqueue(approval('after'))
    expect(ids(store)).not.toContain('r0')
    expect(ids(store)).toContain('during')
    expect(ids(store)[0]).toBe('during')
  })

  it.each(['__proto__', 'constructor', 'toString', 'hasOwnProperty'])('treats %s as an ordinary key', async (key) => {
    fake.reply('respond_sign_in', { outcome: 'approved' }).reply('respond_approval', { accepted: true })
    const signIns = useSignInsStore()
    signIns.enqueue(signIn(key))
    await signIns.respond(key, true, 7)
    expect(fake.callsOf('respond_sign_in')).toHaveLength(1)
    expect(signIns.outcomes[key]).toBe('approved')
    expect(Object.keys(signIns.outcomes)).toEqual([key])

    const approvals = useApprovalsStore()
    approvals.enqueue(approval(key))
    approvals.enqueue(approval(key))
    expect(approvals.pendingCount).toBe(1)
    await approvals.respond(key, 'approve')
    expect(approvals.pendingCount).toBe(0)
    expect(Object.keys(approvals.responding)).toEqual([])
    expect(Object.getPrototypeOf(approvals.responding)).toBe(Object.getPrototypeOf(useApprovalsStore().responding))
  })
})

describe('answering approvals, host actions and key-holder prompts', () => {
  it('drops an answered approval even when the service no longer knew it', async () => {
    fake.reply('respond_approval', { invocation_id: 'a', accepted: false })
    const store = useApprovalsStore()
    store.enqueue(approval('a'))
    await store.respond('a', 'approve_session')
    expect(fake.callsOf('respond_approval')).toEqual([
      { cmd: 'respond_approval', args: { invocationId: 'a', decision: 'approve_session' } },
    ])
    expect(store.queue).toEqual([])
    expect(store.error).toBeNull()
    expect(store.responding).toEqual({})
  })

  it('keeps a request whose answer failed, first in line, with the message', async () => {
    fake.fail('respond_approval', { code: 'bridge_timeout', message: 'The service did not answer in time.' })
    const store = useApprovalsStore()
    store.enqueue(approval('a'))
    store.enqueue(approval('b'))
    await expect(store.respond('a', 'deny')).rejects.toBeTruthy()
    expect(store.current!.request).toMatchObject({ invocation_id: 'a' })
    expect(store.error).toBe('The service did not answer in time.')
    expect(store.responding).toEqual({})
  })

  it('marks a request while its answer is in flight, and a resolved event takes it away meanwhile', async () => {
    const held = deferred()
    fake.replyWith('respond_keeper', () => held.promise)
    const store = useKeeperPromptsStore()
    store.enqueue(keeper('k'))
    const answering = store.respond('k', 'allow_30_days')
    expect(store.responding).toEqual({ k: true })
    store.dismiss('k')
    expect(store.queue).toEqual([])
    expect(store.responding).toEqual({})
    held.resolve({ id: 'k', accepted: true })
    await answering
    expect(fake.callsOf('respond_keeper')[0].args).toEqual({ id: 'k', answer: 'allow_30_days' })
    expect(store.queue).toEqual([])
  })

  it('sends the queued action with a host-action answer, and nothing for one resolved meanwhile', async () => {
    fake.reply('respond_host_action', { request_id: 'h', accepted: true })
    const store = useHostActionsStore()
    store.enqueue(hostAction('h', { action: 'free_model_space' }))
    await store.respond('h', 'accept')
    await store.respond('h', 'accept')
    expect(fake.callsOf('respond_host_action').map((c) => c.args)).toEqual([
      { requestId: 'h', response: 'accept', action: 'free_model_space', note: null },
    ])
  })

  it.each([
    ['approvals', 'respond_approval'],
    ['hostActions', 'respond_host_action'],
    ['keeperPrompts', 'respond_keeper'],
    ['signIns', 'respond_sign_in'],
  ] as const)('%s never answers a request the service already settled', async (name, command) => {
    fake.reply(command, { accepted: true, outcome: 'approved' })
    const requests = { approvals: approval('x'), hostActions: hostAction('x'), keeperPrompts: keeper('x'), signIns: signIn('x') }
    const store = {
      approvals: useApprovalsStore,
      hostActions: useHostActionsStore,
      keeperPrompts: useKeeperPromptsStore,
      signIns: useSignInsStore,
    }[name]()
    store.enqueue(requests[name])
    if ('dismiss' in store) store.dismiss('x')
    else store.resolved('x')
    await (store.respond as (id: string, answer: never, n?: number) => Promise<void>)('x', 'deny' as never, 7)
    expect(fake.callsOf(command)).toEqual([])
  })
})

describe('answering sign-ins', () => {
  it('shows the outcome for a while, holds off the resolved event, then removes it and asks to close the window', async () => {
    fake.reply('respond_sign_in', { sign_in_id: 's', outcome: 'approved' }).reply('close_approval_window', true)
    const store = useSignInsStore()
    store.enqueue(signIn('s'))
    await store.respond('s', true, 42)
    expect(fake.callsOf('respond_sign_in')[0].args).toEqual({ signInId: 's', approve: true, chosenNumber: 42 })
    expect(store.outcomes).toEqual({ s: 'approved' })

    store.resolved('s')
    store.expire('s')
    vi.advanceTimersByTime(OUTCOME_SHOWN_MS - 1)
    expect(store.pendingCount).toBe(1)
    expect(fake.callsOf('close_approval_window')).toEqual([])

    vi.advanceTimersByTime(1)
    expect(store.queue).toEqual([])
    expect(store.outcomes).toEqual({})
    expect(fake.callsOf('close_approval_window')).toHaveLength(1)
  })

  it('leaves the window alone while another sign-in waits, and a failed close changes nothing', async () => {
    fake.reply('respond_sign_in', { outcome: 'denied' }).fail('close_approval_window', 'no window')
    const store = useSignInsStore()
    store.enqueue(signIn('s'))
    store.enqueue(signIn('t'))
    await store.respond('s', false, 7)
    vi.advanceTimersByTime(OUTCOME_SHOWN_MS)
    expect(store.queue.map((e) => e.request.sign_in_id)).toEqual(['t'])
    expect(fake.callsOf('close_approval_window')).toEqual([])

    await store.respond('t', true, 3)
    vi.advanceTimersByTime(OUTCOME_SHOWN_MS)
    await flushPromises()
    expect(store.pendingCount).toBe(0)
    expect(fake.callsOf('close_approval_window')).toHaveLength(1)
  })

  it('refuses without a number even when one was given, and answers once', async () => {
    const held = deferred()
    fake.replyWith('respond_sign_in', () => held.promise)
    const store = useSignInsStore()
    store.enqueue(signIn('s'))
    const first = store.respond('s', false, 42)
    await store.respond('s', true, 42)
    held.resolve({ outcome: 'denied' })
    await first
    await store.respond('s', true, 42)
    expect(fake.callsOf('respond_sign_in').map((c) => c.args)).toEqual([
      { signInId: 's', approve: false, chosenNumber: null },
    ])
  })

  it('keeps a sign-in whose answer failed, ready to be answered again', async () => {
    fake.fail('respond_sign_in', { code: 'bridge_disconnected', message: 'Not connected.' })
    const store = useSignInsStore()
    store.enqueue(signIn('s'))
    await expect(store.respond('s', true, 7)).rejects.toBeTruthy()
    expect(store.error).toBe('Not connected.')
    expect(store.responding).toEqual({})
    expect(store.outcomes).toEqual({})
    store.expire('s')
    expect(store.pendingCount).toBe(0)
  })

  it('does not take away a sign-in whose answer is in flight', () => {
    fake.replyWith('respond_sign_in', () => deferred().promise)
    const store = useSignInsStore()
    store.enqueue(signIn('s'))
    void store.respond('s', true, 7)
    store.resolved('s')
    store.expire('s')
    expect(store.pendingCount).toBe(1)
  })
})

describe('the hub with the queues', () => {
  const Root = defineComponent({
    setup() {
      subscribeBridge()
      return () => null
    },
  })

  it('keeps one entry for a request that came both as an event and in the start-up list', async () => {
    const list = deferred<unknown[]>()
    fake
      .reply('get_bridge_state', { state: 'connected' })
      .replyWith('list_pending_approvals', () => list.promise)
      .reply('list_pending_host_actions', [hostAction('h')])
      .reply('list_pending_sign_ins', [signIn('s')])
      .fail('list_pending_keeper_requests', 'not served')
    mount(Root, { global: { plugins: [pinia] } })
    await flushPromises()
    fake.emit(EVENTS.approvalRequest, approval('a'))
    list.resolve([approval('a'), approval('b')])
    await flushPromises()

    expect(useApprovalsStore().queue.map((e) => e.request.invocation_id)).toEqual(['a', 'b'])
    expect(useHostActionsStore().pendingCount).toBe(1)
    expect(useSignInsStore().pendingCount).toBe(1)
    expect(useKeeperPromptsStore().pendingCount).toBe(0)

    fake.emit(EVENTS.approvalResolved, { invocation_id: 'a' })
    fake.emit(EVENTS.signInResolved, { sign_in_id: 's', outcome: 'approved' })
    expect(useApprovalsStore().queue.map((e) => e.request.invocation_id)).toEqual(['b'])
    expect(useSignInsStore().pendingCount).toBe(0)
  })
})
