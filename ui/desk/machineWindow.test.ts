import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import type { LaneOps } from './consoleClient'
import { NO_DESKTOP, NO_MACHINE, OPEN_FAILED, RESTARTED_NOTICE_MS, useMachineWindowStore } from './machineWindow'

let fake: FakeShell

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => {
  removeFakeShell()
  vi.useRealTimers()
})

/** Lane operations whose polls hang unless a test hands them answers. */
function lanes(polls: Array<() => Promise<unknown>> = []) {
  return {
    open: vi.fn(async () => ({ console: 'c1', cursor: 0 })),
    input: vi.fn(async () => null),
    poll: vi.fn(() => (polls.shift() ?? (() => new Promise(() => {})))()),
    close: vi.fn(async () => null),
  } satisfies LaneOps
}

describe('the machine window store', () => {
  it('reads the machine from the query and opens its console through the console commands', async () => {
    fake.reply('machine_console_open', { console: 'c9', cursor: 4 }).replyWith('machine_console_poll', () => new Promise(() => {}))
    const store = useMachineWindowStore()
    store.init('?service=svc.one%2F%CE%B1&name=Build%20box&desktop=1')
    expect([store.serviceId, store.name, store.desktop]).toEqual(['svc.one/α', 'Build box', true])
    await store.start()
    expect(store.phase).toBe('open')
    expect(fake.callsOf('machine_console_open')[0].args).toEqual({ serviceId: 'svc.one/α', cols: 120, rows: 40 })
    expect(fake.callsOf('machine_console_poll')[0].args).toEqual({ console: 'c9', since: 4, waitMs: 2000 })
    expect(store.transport?.state).toBe('open')
  })

  it.each([
    ['no service', '?name=x&desktop=1', 'refused', NO_MACHINE],
    ['no desktop', '?service=s&name=x&desktop=0', 'no-desktop', NO_DESKTOP],
    ['a desktop flag other than 1', '?service=s&desktop=true', 'no-desktop', NO_DESKTOP],
  ])('with %s says why and opens no console', async (_, query, phase, sentence) => {
    const ops = lanes()
    const store = useMachineWindowStore()
    store.init(query, ops)
    await store.start()
    expect([store.phase, store.sentence]).toEqual([phase, sentence])
    expect(ops.open).not.toHaveBeenCalled()
  })

  it.each([
    [{ code: 'bridge_disconnected', message: 'not connected to the kestrune background service' }, 'not connected to the kestrune background service'],
    [{ code: 'unknown', message: '' }, OPEN_FAILED],
  ])('shows a failed open as refused: %o', async (failure, sentence) => {
    const ops = lanes()
    ops.open.mockRejectedValueOnce(failure)
    const store = useMachineWindowStore()
    store.init('?service=s&desktop=1', ops)
    await store.start()
    expect([store.phase, store.sentence, store.transport]).toEqual(['refused', sentence, null])
  })

  it('ends with the sentence, and opens a fresh console when started again', async () => {
    const ops = lanes([async () => ({ ended: true, sentence: 'The machine stopped.' })])
    const store = useMachineWindowStore()
    store.init('?service=s&desktop=1', ops)
    await store.start()
    await flushPromises()
    expect([store.phase, store.sentence]).toEqual(['ended', 'The machine stopped.'])
    await store.start()
    expect(store.phase).toBe('open')
    expect(ops.open).toHaveBeenCalledTimes(2)
  })

  it('shows the restarted notice for eight seconds, counting restarts', async () => {
    vi.useFakeTimers()
    const ops = lanes([async () => ({ restarted: true, cursor: 1 }), async () => ({ restarted: true, cursor: 2 })])
    const store = useMachineWindowStore()
    store.init('?service=s&desktop=1', ops)
    store.onDesk(true)
    store.onDesk(false)
    expect(store.deskClosed).toBe(true)
    await store.start()
    await flushPromises()
    expect([store.restarted, store.restarts, store.deskClosed]).toEqual([true, 2, false])
    await vi.advanceTimersByTimeAsync(RESTARTED_NOTICE_MS - 1)
    expect(store.restarted).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    expect(store.restarted).toBe(false)
  })

  it('stops the old console before opening a new one and ignores the old one afterwards', async () => {
    const firstPoll = deferred<unknown>()
    const ops = lanes([() => firstPoll.promise])
    const store = useMachineWindowStore()
    store.init('?service=s&desktop=1', ops)
    await store.start()
    await store.start()
    expect(ops.close).toHaveBeenCalledWith('c1')
    firstPoll.resolve({ ended: true, sentence: 'old console' })
    await flushPromises()
    expect(store.phase).toBe('open')
    await store.stop()
    expect(ops.close).toHaveBeenCalledTimes(2)
  })

  it('counts input that may not have reached the machine', async () => {
    const ops = lanes()
    ops.input.mockRejectedValueOnce({ code: 'bridge_timeout', message: 'the background service did not respond in time' })
    const store = useMachineWindowStore()
    store.init('?service=s&desktop=1', ops)
    await store.start()
    store.transport!.send(new TextEncoder().encode('ls\r'))
    await flushPromises()
    expect(store.undeliveredBytes).toBe(3)
  })

  it('tracks the desk going on and off', () => {
    const store = useMachineWindowStore()
    store.onDesk(false)
    expect(store.deskClosed).toBe(false)
    store.onDesk(true)
    store.onDesk(false)
    expect([store.deskOn, store.deskClosed]).toEqual([false, true])
    store.onDesk(true)
    expect([store.deskOn, store.deskClosed]).toEqual([true, false])
  })
})
