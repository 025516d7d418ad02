import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import fc from 'fast-check'
import { installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { useConnectionStore, useDaemonStore, useNavStore } from '@/stores'
import { REACHABILITY_POLL_ATTEMPTS, REACHABILITY_POLL_MS } from '@/stores/daemon'
import { ENROLL_TIMED_OUT, normalizeCode, normalizeHub, useEnrollmentStore } from './enrollment'

let fake: FakeShell

const ENROLLED = { display_name: 'desk', hub_root_domain: 'home.kelmar.example', device_id: 'd-1' }

/** The service-control tool answers, and the service is (or never is) up afterwards. */
function serviceComesUp(up: boolean) {
  fake.reply('daemon_start', '')
  fake.reply('daemon_status', { reachable: up, installed: true, binary: { path: '/x', source: 'path' }, socketPath: '/s', serviceDefinitionPath: null })
}

async function afterPolls() {
  await vi.advanceTimersByTimeAsync(REACHABILITY_POLL_MS * (REACHABILITY_POLL_ATTEMPTS + 1))
}

function filledForm(hub = 'Home.Kelmar.Example', code = 'abc-123') {
  const form = useEnrollmentStore()
  form.hub = hub
  form.code = code
  return form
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

describe('normalizeHub', () => {
  it.each([
    ['  HTTPS://Home.Kelmar.Example:8443/settings/devices?x=1 ', 'home.kelmar.example'],
    ['home.kelmar.example.', 'home.kelmar.example'],
    ['home.kelmar.example:443/', 'home.kelmar.example'],
    ['kelmar-1.example?ref=mail', 'kelmar-1.example'],
    ['localhost', 'localhost'],
    ['   ', ''],
    // Anything but letter-digit-hyphen labels would let the address shown and the one used differ.
    ['good.example@evil.example', ''],
    ['https://good.example@evil.example/settings', ''],
    ['user:pass@evil.example', ''],
    ['good.example#@evil.example', ''],
    ['good.example:80:90', ''],
    ['good..example', ''],
    ['-bad.example', ''],
    ['bad-.example', ''],
    ['exa mple.com', ''],
    ['[::1]', ''],
    ['192.168.1.20:8443', '192.168.1.20'],
    // Read by a browser as another address than the one written.
    ['127.1', ''],
    ['0', ''],
    ['home.0x7f', ''],
    ['192.168.01.20', ''],
    ['1.2.3.256', ''],
    ['kelmar.example1', 'kelmar.example1'],
    ['ｅxample.com', ''],
  ])('%j → %j', (typed, normalized) => {
    expect(normalizeHub(typed)).toBe(normalized)
  })

  it('gives either nothing or a lower-case host that the opened address keeps as its host', () => {
    // Characters that change how an address splits, mixed with host-name ones.
    const piece = fc.constantFrom(...'aZ09.-_:@/?#[]%\\ \t\u00e9\uff45'.split(''), 'example', '.com', 'https://')
    fc.assert(
      fc.property(fc.array(piece, { maxLength: 16 }), (pieces) => {
        const host = normalizeHub(pieces.join(''))
        if (host === '') return
        expect(host).toMatch(/^[a-z0-9.-]+$/)
        expect(new URL(`https://${host}/settings/devices`).host).toBe(host)
      }),
      { numRuns: 500 },
    )
  })
})

describe('normalizeCode', () => {
  it.each([
    [' abc-123 ', 'abc-123'],
    ['https://home.kelmar.example/enroll/Ab_9-z?next=/x', 'Ab_9-z'],
    ['https://home.kelmar.example/enroll/first/enroll/second', 'first'],
    ['https://home.kelmar.example/enroll/', 'https://home.kelmar.example/enroll/'],
    ['', ''],
  ])('%j → %j', (typed, code) => {
    expect(normalizeCode(typed)).toBe(code)
  })
})

describe('enrollment form state', () => {
  it('offers the code page and allows submitting only with an address and a code', () => {
    const form = useEnrollmentStore()
    expect(form.canSubmit).toBe(false)
    expect(form.codeUrl).toBe('')
    form.hub = 'Home.Kelmar.Example/'
    expect(form.codeUrl).toBe('https://home.kelmar.example/settings/devices')
    expect(form.canSubmit).toBe(false)
    form.code = '   '
    expect(form.canSubmit).toBe(false)
    form.code = 'x'
    expect(form.canSubmit).toBe(true)
    form.hub = 'good.example@evil.example'
    expect([form.canSubmit, form.codeUrl, form.hubRejected]).toEqual([false, '', true])
  })

  it('is filled by a pairing link through the navigation', () => {
    const nav = useNavStore()
    nav.applyNavigate({ target: 'pair', pair: { hub: 'home.kelmar.example', code: 'c0de', name: 'desk', from_external_link: true } })
    const form = useEnrollmentStore()
    expect([form.hub, form.code, form.deviceName, form.prefillFromExternalLink]).toEqual([
      'home.kelmar.example', 'c0de', 'desk', true,
    ])
    expect(nav.activeTab).toBe('status')
  })

  it('does not mark a link without an address as coming from outside, and keeps fields it does not carry', () => {
    const form = useEnrollmentStore()
    form.hub = 'kept.example'
    useNavStore().applyNavigate({ target: 'pair', pair: { code: 'c0de', name: '', from_external_link: true } })
    expect([form.hub, form.code, form.deviceName, form.prefillFromExternalLink]).toEqual(['kept.example', 'c0de', '', false])
  })

  it('drops the outside-link mark on a pairing link without values, and is not filled by other links to This computer', () => {
    const form = useEnrollmentStore()
    const nav = useNavStore()
    nav.applyNavigate({ target: 'pair', pair: { hub: 'home.kelmar.example', code: 'c0de', from_external_link: true } })
    nav.applyNavigate({ target: 'pair' })
    expect([form.hub, form.code, form.prefillFromExternalLink]).toEqual(['home.kelmar.example', 'c0de', false])
    nav.applyNavigate({ target: 'enroll', pair: { hub: 'other.example', code: 'f00d', from_external_link: true } })
    expect([form.hub, form.code, form.prefillFromExternalLink, nav.activeTab]).toEqual(['home.kelmar.example', 'c0de', false, 'status'])
  })

  it('takes a link that came before it was made, and the same link again after an edit', () => {
    const pair = { hub: 'home.kelmar.example', code: 'c0de', name: 'desk', from_external_link: true }
    useNavStore().applyNavigate({ target: 'pair', pair })
    const form = useEnrollmentStore()
    expect(form.code).toBe('c0de')
    form.code = 'edited'
    useNavStore().applyNavigate({ target: 'pair', pair })
    expect(form.code).toBe('c0de')
  })
})

describe('submit', () => {
  it('enrols with the normalised texts, restarts the service and ends done', async () => {
    fake.reply('enroll_device', ENROLLED)
    fake.reply('get_status', { enrolled: true })
    serviceComesUp(true)
    const form = filledForm('https://Home.Kelmar.Example:8443/', 'https://home.kelmar.example/enroll/abc-123?x')
    form.deviceName = '  desk  '
    form.prefillFromExternalLink = true

    const outcome = form.submit()
    expect(form.state).toBe('enrolling')
    expect(form.canSubmit).toBe(false)
    await afterPolls()

    await expect(outcome).resolves.toBe(true)
    expect(fake.callsOf('enroll_device')[0].args).toEqual({
      hubRootDomain: 'home.kelmar.example',
      pairingCode: 'abc-123',
      displayName: 'desk',
    })
    expect(fake.callsOf('daemon_start')).toHaveLength(1)
    expect(form.state).toBe('done')
    expect(form.result).toEqual(ENROLLED)
    expect([form.code, form.hub, form.deviceName, form.prefillFromExternalLink]).toEqual([
      '', 'https://Home.Kelmar.Example:8443/', '  desk  ', false,
    ])
    expect(useConnectionStore().enrolled).toBe(true)
  })

  it.each([
    [{ code: 'pairing_code_rejected', message: 'code used' }, { code: 'pairing_code_rejected', message: 'code used' }],
    ['the bridge is gone', { code: 'unknown', message: 'the bridge is gone' }],
    [{ code: 'bridge_timeout', message: 'the background service did not respond in time' }, { code: 'bridge_timeout', message: ENROLL_TIMED_OUT }],
  ])('keeps the failure %j as {code, message} and the typed texts', async (failure, expected) => {
    fake.fail('enroll_device', failure)
    const form = filledForm()
    await expect(form.submit()).resolves.toBe(false)
    expect(form.error).toEqual(expected)
    expect([form.state, form.hub, form.code]).toEqual(['error', 'Home.Kelmar.Example', 'abc-123'])
    expect(fake.callsOf('daemon_start')).toHaveLength(0)
  })

  it('keeps the enrolled result but reports restart_failed when the service does not come back', async () => {
    fake.reply('enroll_device', ENROLLED)
    serviceComesUp(false)
    const form = filledForm()
    const outcome = form.submit()
    await afterPolls()
    await expect(outcome).resolves.toBe(false)
    expect(form.state).toBe('error')
    expect(form.error?.code).toBe('restart_failed')
    expect(form.result).toEqual(ENROLLED)
  })
})

describe('restartServiceAndRetry', () => {
  it('restarts an outdated service and enrols with the unused code', async () => {
    fake.fail('enroll_device', { code: 'daemon_outdated', message: 'too old' })
    const form = filledForm()
    await form.submit()
    expect(form.daemonOutdated).toBe(true)

    fake.reply('enroll_device', ENROLLED)
    fake.reply('get_status', { enrolled: true })
    serviceComesUp(true)
    const outcome = form.restartServiceAndRetry()
    expect(form.state).toBe('restarting')
    await afterPolls()
    await afterPolls()
    await expect(outcome).resolves.toBe(true)
    expect(fake.callsOf('enroll_device')).toHaveLength(2)
    expect(fake.callsOf('daemon_start')).toHaveLength(2)
    expect(form.state).toBe('done')
  })

  it("reports the daemon store's error when the service stays down", async () => {
    fake.fail('daemon_start', { code: 'tool_failed', message: 'systemctl exited with status 5' })
    fake.reply('daemon_status', { reachable: false, installed: true, binary: { path: null, source: 'missing' }, socketPath: '/s', serviceDefinitionPath: null })
    const form = filledForm()
    await expect(form.restartServiceAndRetry()).resolves.toBe(false)
    expect(form.error).toEqual({ code: 'restart_failed', message: 'systemctl exited with status 5' })
    expect(fake.callsOf('enroll_device')).toHaveLength(0)
  })

  it('does nothing for a rejected code', async () => {
    fake.fail('enroll_device', { code: 'pairing_code_rejected', message: 'used' })
    const form = filledForm()
    await form.submit()
    await expect(form.restartServiceAndRetry()).resolves.toBe(false)
    expect(fake.callsOf('daemon_start')).toHaveLength(0)
    expect(useDaemonStore().busy).toBe(false)
  })
})
