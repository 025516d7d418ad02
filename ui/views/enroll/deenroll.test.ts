import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { REACHABILITY_POLL_ATTEMPTS, REACHABILITY_POLL_MS } from '@/stores/daemon'
import { RESET_TIMED_OUT, useDeenrollStore } from './deenroll'
import { useEnrollmentStore } from './enrollment'

let fake: FakeShell

function serviceComesUp(up: boolean) {
  fake.reply('daemon_start', '')
  fake.reply('daemon_status', { reachable: up, installed: true, binary: { path: '/x', source: 'path' }, socketPath: '/s', serviceDefinitionPath: null })
}

async function settle<T>(outcome: Promise<T>): Promise<T> {
  await vi.advanceTimersByTimeAsync(REACHABILITY_POLL_MS * (REACHABILITY_POLL_ATTEMPTS + 1))
  return outcome
}

beforeEach(() => {
  vi.useFakeTimers()
  fake = installFakeShell()
  fake.reply('get_status', { enrolled: false })
  setActivePinia(createPinia())
})
afterEach(() => {
  vi.useRealTimers()
  removeFakeShell()
})

describe('deenroll', () => {
  it('arms, cancels and acknowledges', () => {
    const reset = useDeenrollStore()
    reset.arm()
    expect(reset.state).toBe('confirming')
    reset.cancel()
    expect(reset.state).toBe('idle')
    reset.arm()
    reset.acknowledge()
    expect([reset.state, reset.result, reset.error, reset.offerForce]).toEqual(['idle', null, null, false])
  })

  it('resets, restarts the stopping service, and clears the enrolment form state', async () => {
    fake.reply('deenroll_device', { service_stopping: true, server_revoked: true, server_detail: null, keychain_warning: null })
    serviceComesUp(true)
    const form = useEnrollmentStore()
    form.hub = 'home.kelmar.example'
    form.prefillFromExternalLink = true
    form.state = 'done'
    const reset = useDeenrollStore()

    const outcome = reset.submit(false)
    expect(reset.busy).toBe(true)
    await expect(settle(outcome)).resolves.toBe(true)
    expect(fake.callsOf('deenroll_device')[0].args).toEqual({ force: false })
    expect(fake.callsOf('daemon_start')).toHaveLength(1)
    expect(fake.callsOf('get_status').length).toBeGreaterThan(0)
    expect([reset.state, reset.orphanedOnKelmar]).toEqual(['done', false])
    expect([form.state, form.prefillFromExternalLink, form.hub]).toEqual(['idle', false, 'home.kelmar.example'])
  })

  it('skips the restart when the service keeps running', async () => {
    fake.reply('deenroll_device', { service_stopping: false, server_revoked: false, server_detail: 'still listed' })
    const reset = useDeenrollStore()
    await expect(reset.submit(false)).resolves.toBe(true)
    expect(fake.callsOf('daemon_start')).toHaveLength(0)
    expect(reset.orphanedOnKelmar).toBe(true)
  })

  it('offers the forced reset only when the Kelmar is unreachable, and the forced reset sends force', async () => {
    fake.fail('deenroll_device', { code: 'deenroll_server_unreachable', message: 'Kelmar unreachable' })
    const reset = useDeenrollStore()
    await expect(reset.submit(false)).resolves.toBe(false)
    expect([reset.state, reset.error, reset.offerForce, reset.serverUnreachable]).toEqual([
      'error', 'Kelmar unreachable', true, true,
    ])

    fake.fail('deenroll_device', { code: 'io', message: 'disk full' })
    await reset.submit(false)
    expect([reset.error, reset.offerForce]).toEqual(['disk full', false])

    fake.fail('deenroll_device', { code: 'bridge_timeout', message: 'the background service did not respond in time' })
    await reset.submit(false)
    expect([reset.error, reset.offerForce]).toEqual([RESET_TIMED_OUT, false])

    fake.reply('deenroll_device', { service_stopping: false, server_revoked: false })
    await expect(reset.submit(true)).resolves.toBe(true)
    expect(fake.callsOf('deenroll_device').map((c) => c.args)).toEqual([{ force: false }, { force: false }, { force: false }, { force: true }])
  })

  it.each([
    ['the tool fails', { code: 'tool_failed', message: 'systemctl: no such unit' }, 'systemctl: no such unit'],
    ['the service never answers', null, expect.stringContaining('never came up')],
  ])("shows the service-control error when %s after a reset", async (_, failure, message) => {
    fake.reply('deenroll_device', { service_stopping: true, server_revoked: true })
    if (failure) fake.fail('daemon_start', failure)
    else fake.reply('daemon_start', '')
    fake.reply('daemon_status', { reachable: false, installed: true, binary: { path: '/x', source: 'path' }, socketPath: '/s', serviceDefinitionPath: null })
    const reset = useDeenrollStore()
    await expect(settle(reset.submit(false))).resolves.toBe(false)
    expect([reset.state, reset.error]).toEqual(['error', message])
  })
})
