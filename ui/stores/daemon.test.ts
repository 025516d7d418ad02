import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { DaemonStatus } from '@/ipc'
import { installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { REACHABILITY_POLL_ATTEMPTS, REACHABILITY_POLL_MS, useDaemonStore } from './daemon'

let fake: FakeShell

function daemonStatus(patch: Partial<DaemonStatus> = {}): DaemonStatus {
  return {
    reachable: false,
    installed: true,
    binary: { path: '/opt/kestrune/dazaduroz', source: 'sibling' },
    socketPath: '/run/user/1000/kestrune.sock',
    serviceDefinitionPath: '/home/u/.config/systemd/user/kestrune.service',
    ...patch,
  }
}

/** `daemon_status` answers these in turn, then keeps answering the last. */
function statusSequence(...answers: (DaemonStatus | Error)[]) {
  let next = 0
  fake.replyWith('daemon_status', () => {
    const answer = answers[Math.min(next++, answers.length - 1)]
    if (answer instanceof Error) throw answer
    return answer
  })
}

async function pollFor(attempts: number) {
  await vi.advanceTimersByTimeAsync(REACHABILITY_POLL_MS * attempts)
}

beforeEach(() => {
  vi.useFakeTimers()
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => {
  vi.useRealTimers()
  removeFakeShell()
})

describe('daemon posture', () => {
  it.each([
    [null, 'unknown'],
    [daemonStatus({ reachable: true, binary: { path: null, source: 'missing' } }), 'running'],
    [daemonStatus({ binary: { path: null, source: 'missing' } }), 'unavailable'],
    [daemonStatus(), 'stopped'],
    [daemonStatus({ installed: false }), 'not-installed'],
  ])('%o → %s', (status, posture) => {
    const daemon = useDaemonStore()
    daemon.status = status
    expect(daemon.posture).toBe(posture)
  })
})

describe('daemon action runner', () => {
  it('polls until the service comes up and then succeeds', async () => {
    fake.reply('daemon_start', 'started')
    statusSequence(daemonStatus(), daemonStatus(), daemonStatus({ reachable: true }))
    const daemon = useDaemonStore()

    const outcome = daemon.start()
    expect(daemon.busy).toBe(true)
    expect(daemon.lastAction).toBe('Start')
    await pollFor(2)
    expect(daemon.status?.reachable).toBe(false)
    await pollFor(1)

    await expect(outcome).resolves.toBe(true)
    expect(daemon.busy).toBe(false)
    expect(daemon.lastError).toBeNull()
    expect(daemon.posture).toBe('running')
  })

  it('ignores a failed look while waiting', async () => {
    fake.reply('daemon_install', '')
    statusSequence(new Error('socket gone'), daemonStatus({ reachable: true }))
    const outcome = useDaemonStore().install()
    await pollFor(2)
    await expect(outcome).resolves.toBe(true)
  })

  it('gives up after the last attempt with its text for a service that never came up', async () => {
    fake.reply('daemon_start', '')
    statusSequence(daemonStatus())
    const daemon = useDaemonStore()
    const outcome = daemon.start()

    await pollFor(REACHABILITY_POLL_ATTEMPTS - 1)
    expect(daemon.busy).toBe(true)
    await pollFor(1)

    await expect(outcome).resolves.toBe(false)
    // One look per attempt, then the closing refresh.
    expect(fake.callsOf('daemon_status')).toHaveLength(REACHABILITY_POLL_ATTEMPTS + 1)
    expect(daemon.lastError).toBe(
      'Start reported success but the service never came up. Check its log with: journalctl --user -u sh.tavlo.kestrune.service',
    )
    expect(daemon.busy).toBe(false)
  })

  it('waits for the service to go down after stop, with its own text when it stays', async () => {
    fake.reply('daemon_stop', '')
    statusSequence(daemonStatus({ reachable: true }))
    const daemon = useDaemonStore()
    const outcome = daemon.stop()
    await pollFor(REACHABILITY_POLL_ATTEMPTS)
    await expect(outcome).resolves.toBe(false)
    expect(daemon.lastError).toBe('Stop reported success but the service is still running.')
  })

  it('keeps the message of a failed command, refreshes and resolves false', async () => {
    fake.fail('daemon_uninstall', { code: 'binary_not_found', message: 'dazaduroz was not found' })
    statusSequence(daemonStatus({ installed: false }))
    const daemon = useDaemonStore()
    await expect(daemon.uninstall()).resolves.toBe(false)
    expect(daemon.lastError).toBe('dazaduroz was not found')
    expect(daemon.lastAction).toBe('Uninstall')
    expect(daemon.status?.installed).toBe(false)
    expect(daemon.busy).toBe(false)
  })

  it('clears the previous error when an action starts', async () => {
    fake.reply('daemon_start', '')
    statusSequence(daemonStatus({ reachable: true }))
    const daemon = useDaemonStore()
    daemon.lastError = 'old'
    const outcome = daemon.start()
    expect(daemon.lastError).toBeNull()
    await pollFor(1)
    await outcome
  })
})

describe('autoStartIfInstalled', () => {
  it.each([
    ['installed but stopped', daemonStatus(), 1],
    ['running', daemonStatus({ reachable: true }), 0],
    ['not installed', daemonStatus({ installed: false }), 0],
  ])('starts a service that is %s: %d times', async (_, status, starts) => {
    fake.reply('daemon_start', '')
    statusSequence(status, daemonStatus({ reachable: true }))
    const done = useDaemonStore().autoStartIfInstalled()
    await pollFor(1)
    await done
    expect(fake.callsOf('daemon_start')).toHaveLength(starts)
  })
})
