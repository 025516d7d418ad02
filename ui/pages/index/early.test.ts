import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { useConnectionStore } from '@/stores/connection'

// The rest of the page is not this module's business.
vi.mock('./boot', () => ({}))

let fake: FakeShell

beforeEach(() => {
  vi.resetModules()
  fake = installFakeShell()
  fake.reply('daemon_start', '').reply('daemon_status', { reachable: true, installed: true, binary: { source: 'sibling' } })
  setActivePinia(createPinia())
})
afterEach(() => {
  delete (window as { __kestruneEarlyCalls?: unknown }).__kestruneEarlyCalls
  removeFakeShell()
})

describe("the main page's first module", () => {
  it('asks for the status once, and the store shows that answer without asking again', async () => {
    const answer = deferred<unknown>()
    fake.replyWith('get_status', () => answer.promise)
    await import('./early')
    expect(fake.callsOf('get_status')).toHaveLength(1)

    const connection = useConnectionStore()
    connection.prefetchStatus()
    connection.setBridgeState('connected', null)
    answer.resolve({ session_state: 'connected' })
    await flushPromises()
    expect(fake.callsOf('get_status')).toHaveLength(1)
    expect(connection.sessionState).toBe('connected')

    // Taken once: a later connect asks the service again.
    connection.setBridgeState('disconnected', null)
    fake.reply('get_status', { session_state: 'offline' })
    connection.setBridgeState('connected', null)
    await flushPromises()
    expect(fake.callsOf('get_status')).toHaveLength(2)
    expect(connection.sessionState).toBe('offline')
  })

  it("gives its failure as the command's own record, and the store asks again once connected", async () => {
    fake.fail('get_status', { code: 'bridge_disconnected', message: 'not connected' })
    await import('./early')
    const connection = useConnectionStore()
    connection.prefetchStatus()
    await flushPromises()
    expect(connection.statusError).toBe('not connected')

    fake.reply('get_status', { session_state: 'connected' })
    connection.setBridgeState('connected', null)
    await flushPromises()
    expect(fake.callsOf('get_status')).toHaveLength(2)
    expect(connection.status).toEqual({ session_state: 'connected' })
  })
})
