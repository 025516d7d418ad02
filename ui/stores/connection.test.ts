import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { serviceSupports, STATUS_TIMED_OUT, useConnectionStore } from './connection'

let fake: FakeShell

beforeEach(() => {
  vi.useFakeTimers()
  fake = installFakeShell()
  fake.setVersion('0.5.15')
  fake.reply('daemon_start', '').reply('daemon_status', { reachable: false, installed: true, binary: { source: 'sibling' } })
  setActivePinia(createPinia())
})
afterEach(() => {
  vi.useRealTimers()
  removeFakeShell()
})

async function connectedWith(status: Record<string, unknown>) {
  fake.reply('get_status', status)
  const connection = useConnectionStore()
  await flushPromises()
  connection.setBridgeState('connected', null)
  await flushPromises()
  return connection
}

describe('connection store', () => {
  it('loads the status on connecting and empties it on leaving', async () => {
    const connection = await connectedWith({ session_state: 'connected', enrolled: true, version: '0.5.15' })
    expect(connection.reachable).toBe(true)
    expect(connection.enrolled).toBe(true)
    expect(connection.sessionState).toBe('connected')

    connection.setBridgeState('disconnected', 'socket closed')
    expect(connection.status).toBeNull()
    expect(connection.bridgeDetail).toBe('socket closed')
    expect(connection.reachable).toBe(false)
  })

  it('asks for the status as the page starts, and the first connected state uses that answer', async () => {
    const answer = deferred<unknown>()
    fake.replyWith('get_status', () => answer.promise)
    const connection = useConnectionStore()
    connection.prefetchStatus()
    connection.prefetchStatus()
    expect(fake.callsOf('get_status')).toHaveLength(1)
    connection.setBridgeState('connected', null)
    answer.resolve({ session_state: 'connected' })
    await flushPromises()
    expect(fake.callsOf('get_status')).toHaveLength(1)
    expect(connection.sessionState).toBe('connected')
    // A later connect reads it again.
    connection.setBridgeState('disconnected', null)
    fake.reply('get_status', { session_state: 'offline' })
    connection.setBridgeState('connected', null)
    await flushPromises()
    expect(fake.callsOf('get_status')).toHaveLength(2)
    expect(connection.sessionState).toBe('offline')
  })

  it('reads the status again on connecting when the early read failed', async () => {
    fake.fail('get_status', { code: 'bridge_disconnected', message: 'not connected' })
    const connection = useConnectionStore()
    connection.prefetchStatus()
    await flushPromises()
    fake.reply('get_status', { session_state: 'connected' })
    connection.setBridgeState('connected', null)
    await flushPromises()
    expect(fake.callsOf('get_status')).toHaveLength(2)
    expect(connection.status).toEqual({ session_state: 'connected' })
    expect(connection.statusError).toBeNull()
  })

  it.each([
    [{ code: 'unknown', message: 'the status went missing' }, 'the status went missing'],
    [{ code: 'bridge_timeout', message: 'the background service did not respond in time' }, STATUS_TIMED_OUT],
  ])('keeps the previous status and shows why when loading fails: %o', async (failure, text) => {
    const connection = await connectedWith({ session_state: 'offline' })
    fake.fail('get_status', failure)
    await connection.refreshStatus()
    expect(connection.status).toEqual({ session_state: 'offline' })
    expect(connection.statusError).toBe(text)
    expect(connection.loadingStatus).toBe(false)
  })

  it('replaces only the session state of a loaded record', async () => {
    const connection = useConnectionStore()
    connection.applySessionState('revoked')
    expect(connection.status).toBeNull()
    connection.status = { session_state: 'connected', version: '1' }
    connection.applySessionState('revoked')
    expect(connection.status).toEqual({ session_state: 'revoked', version: '1' })
    expect(connection.needsReset).toBe(true)
  })

  it.each([
    [{ ops: ['enroll', 'status'] }, 'enroll', true],
    [{ ops: ['status'] }, 'enroll', false],
    [{ ops: 'enroll' }, 'enroll', false],
    [{}, 'enroll', false],
    [null, 'enroll', false],
  ])('serviceSupports(%o, %s) is %s', (status, op, expected) => {
    expect(serviceSupports(status as never, op)).toBe(expected)
  })
})

describe('version-skew start', () => {
  it('restarts an outdated service once, however often the status reloads', async () => {
    const connection = await connectedWith({ version: '0.5.14' })
    expect(connection.daemonOutdated).toBe(true)
    expect(fake.callsOf('daemon_start')).toHaveLength(1)

    await connection.refreshStatus()
    connection.setBridgeState('disconnected')
    connection.setBridgeState('connected')
    await flushPromises()
    expect(fake.callsOf('get_status')).toHaveLength(3)
    expect(fake.callsOf('daemon_start')).toHaveLength(1)
    expect(connection.skewRestartAttempted).toBe(true)
  })

  it('restarts when the version answers after the status', async () => {
    const version = deferred<string>()
    fake.version = () => version.promise
    const connection = await connectedWith({ version: '0.5.14' })
    expect(fake.callsOf('daemon_start')).toHaveLength(0)
    version.resolve('0.5.15')
    await flushPromises()
    expect(fake.callsOf('daemon_start')).toHaveLength(1)
    expect(connection.appVersion).toBe('0.5.15')
  })

  it.each([
    ['the same version', '0.5.15', () => {}],
    ['no application version', '0.5.14', () => fake.setVersion(new Error('no shell answer'))],
    ['an empty application version', '0.5.14', () => fake.setVersion('')],
  ])('does not restart with %s', async (_, daemonVersion, setUp) => {
    setUp()
    const connection = await connectedWith({ version: daemonVersion })
    expect(connection.daemonOutdated).toBe(false)
    expect(fake.callsOf('daemon_start')).toHaveLength(0)
  })
})

describe('setKillSwitch', () => {
  it('calls the command even before any status is loaded, changing no record', async () => {
    fake.reply('set_kill_switch', { engaged: true })
    const connection = useConnectionStore()
    await connection.setKillSwitch(true)
    expect(fake.callsOf('set_kill_switch')[0].args).toEqual({ engaged: true })
    expect(connection.status).toBeNull()
  })

  it('keeps the position the service last reported until its answer, then shows the answer', async () => {
    const answer = deferred<{ engaged: boolean }>()
    fake.replyWith('set_kill_switch', () => answer.promise)
    const connection = await connectedWith({ kill_switch_engaged: false })

    const change = connection.setKillSwitch(true)
    expect(connection.killSwitchEngaged).toBe(false)
    expect(connection.killSwitchBusy).toBe(true)
    answer.resolve({ engaged: false })
    await change
    expect(connection.killSwitchEngaged).toBe(false)
    expect(connection.killSwitchBusy).toBe(false)
  })

  it.each([
    [true, 'Could not stop access: not connected'],
    [false, 'Could not resume access: not connected'],
  ])('a failed change to %s keeps the record, says why and hands the failure on', async (wanted, said) => {
    const connection = await connectedWith({ kill_switch_engaged: !wanted, version: '0.5.15' })
    const before = connection.status
    fake.fail('set_kill_switch', { code: 'bridge_disconnected', message: 'not connected' })
    await expect(connection.setKillSwitch(wanted)).rejects.toEqual({ code: 'bridge_disconnected', message: 'not connected' })
    expect(connection.status).toEqual(before)
    expect(connection.killSwitchEngaged).toBe(!wanted)
    expect(connection.killSwitchError).toBe(said)
    expect(connection.killSwitchBusy).toBe(false)

    // A change reported afterwards (say from the tray) is the truth and clears the reason.
    connection.applyKillSwitch(wanted)
    expect(connection.killSwitchEngaged).toBe(wanted)
    expect(connection.killSwitchError).toBeNull()
  })
})
