import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { formatUnixTime } from '@/lib'
import { DIAGNOSTICS_TEXT, useDiagnosticsStore, type DiagnosticsReport } from './diagnostics'

let fake: FakeShell

const check = (id: string, status: string) => ({ id, label: `${id} label`, status, detail: `${id} detail` })

const FULL: DiagnosticsReport = {
  checks: [check('socket', 'ok'), check('cert', 'fail'), check('clock', 'warn'), check('key', 'fail'), check('mesh', 'info')],
  generated_at_unix: 1_760_000_000,
  daemon: { version: '0.5.15', os: 'linux x86_64' },
  enrollment: { device_id: 'dev-1', hub_root_domain: 'home.kelmar.example' },
  session: { state: 'offline', parked: false, endpoint: 'wss://hub.example', dial_attempts: 0, last_connected_unix: 1_760_000_100 },
  capabilities: { enabled: 3, total: 12 },
  grants: { total: 4 },
  activity: { kill_switch_engaged: true },
}

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(removeFakeShell)

async function ranWith(report: DiagnosticsReport) {
  fake.reply('get_diagnostics', report)
  const store = useDiagnosticsStore()
  await store.run()
  return store
}

describe('diagnostics report', () => {
  it('orders checks worst first, keeping the service order within a level', async () => {
    const store = await ranWith(FULL)
    expect(store.checks.map((c) => c.id)).toEqual(['cert', 'key', 'clock', 'mesh', 'socket'])
    expect(store.worstStatus).toBe('fail')
    expect(store.failing.map((c) => c.id)).toEqual(['cert', 'key'])
  })

  it('sorts a level it does not know between info and ok, and writes it as it came', async () => {
    const store = await ranWith({ checks: [check('a', 'ok'), check('b', 'unknown'), check('c', 'info')] })
    expect(store.checks.map((c) => c.status)).toEqual(['info', 'unknown', 'ok'])
    expect(store.copyText).toContain('[UNKNOWN] b label')
  })

  it('writes the copy text with padded tags and every context pair', async () => {
    const store = await ranWith(FULL)
    expect(store.copyText).toBe(
      [
        'kestrune diagnostics',
        `generated ${formatUnixTime(1_760_000_000)}`,
        '',
        '[FAIL] cert label',
        '        cert detail',
        '[FAIL] key label',
        '        key detail',
        '[WARN] clock label',
        '        clock detail',
        '[INFO] mesh label',
        '        mesh detail',
        '[OK  ] socket label',
        '        socket detail',
        '',
        'context',
        '  daemon: 0.5.15',
        '  os: linux x86_64',
        '  device id: dev-1',
        '  kelmar: home.kelmar.example',
        '  endpoint: wss://hub.example',
        '  session: offline',
        '  dial attempts: 0',
        `  last connected: ${formatUnixTime(1_760_000_100)}`,
        '  capabilities: 3/12 enabled',
        '  grants: 4',
        '  kill switch: ENGAGED',
      ].join('\n'),
    )
  })

  it('writes only the pairs that exist; without a session it was never connected', async () => {
    const store = await ranWith({ checks: [], generated_at_unix: 1_760_000_000, daemon: { version: '', os: 'linux' } })
    expect(store.copyText.split('context\n')[1]).toBe(
      ['  os: linux', '  last connected: never (this run)', '  kill switch: off'].join('\n'),
    )
    expect(store.worstStatus).toBeNull()
    expect(store.canReconnect).toBe(false)
  })

  it.each([
    ['offline', true],
    ['connected', true],
    ['not_enrolled', false],
    ['revoked', false],
    ['reenroll_required', false],
    ['broken', false],
  ])('session %s can reconnect: %s', async (state, can) => {
    const store = await ranWith({ session: { state } })
    expect(store.canReconnect).toBe(can)
  })

  it('keeps the old report when a run fails', async () => {
    const store = await ranWith(FULL)
    fake.fail('get_diagnostics', { code: 'daemon_outdated', message: 'The running service is too old to run diagnostics.' })
    await store.run()
    expect(store.report).toEqual(FULL)
    expect(store.error).toBe('The running service is too old to run diagnostics.')
    expect(store.running).toBe(false)
  })
})

describe('reconnect', () => {
  it.each([
    [{ resumed_parked_supervisor: true, previous_state: 'offline' }, 'Restarted a session that had given up — reconnecting now.'],
    [{ resumed_parked_supervisor: false, previous_state: 'connecting' }, 'Redialing now (was connecting).'],
    [{}, 'Redialing now.'],
    [{ previous_state: null }, 'Redialing now.'],
    [{ previous_state: '' }, 'Redialing now.'],
    [{ previous_state: { state: 'x' } }, 'Redialing now.'],
    [null, 'Redialing now.'],
  ])('notes what %o did and runs the report again', async (reply, note) => {
    const store = await ranWith(FULL)
    const answer = deferred()
    fake.replyWith('reconnect_session', () => answer.promise)
    const reconnecting = store.reconnect()
    expect(store.reconnecting).toBe(true)
    answer.resolve(reply)
    await reconnecting
    expect([store.reconnectNote, store.reconnectError, store.reconnecting]).toEqual([note, null, false])
    expect(fake.callsOf('get_diagnostics')).toHaveLength(2)
  })

  it('shows a failed reconnect and does not run the report', async () => {
    const store = await ranWith(FULL)
    fake.fail('reconnect_session', { code: 'bridge_disconnected', message: 'The service went away.' })
    await store.reconnect()
    expect([store.reconnectError, store.reconnectNote]).toEqual(['The service went away.', null])
    expect(fake.callsOf('get_diagnostics')).toHaveLength(1)
  })
})

describe('diagnostics on a time-out', () => {
  const timeout = { code: 'bridge_timeout', message: 'the background service did not respond in time' }
  it.each([
    ['get_diagnostics', async (store: ReturnType<typeof useDiagnosticsStore>) => { await store.run(); return store.error }, DIAGNOSTICS_TEXT.runTimedOut],
    ['reconnect_session', async (store: ReturnType<typeof useDiagnosticsStore>) => { await store.reconnect(); return store.reconnectError }, DIAGNOSTICS_TEXT.reconnectTimedOut],
  ])('a time-out of %s shows the page\'s sentence, not the bridge\'s words', async (cmd, act, sentence) => {
    fake.fail(cmd, timeout)
    expect(await act(useDiagnosticsStore())).toBe(sentence)
  })
})
