import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { OVERVIEW } from './fixtures'
import { SECRETS_TEXT, checkSecret, keptText, readOverview, useSecretsStore, type SecretAddress } from './secrets'

let fake: FakeShell

const machineAddress: SecretAddress = { target: 'machine', serviceId: 'svc-1', program: 'cat-signer', name: 'api-token' }

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(removeFakeShell)

describe('secrets store: loading', () => {
  it('keeps the overview, counts every kept secret and words the strip', async () => {
    fake.reply('secrets_overview', OVERVIEW)
    const secrets = useSecretsStore()
    await secrets.load()
    expect(secrets.overview?.machines[0].programs[0].asked).toEqual(['deploy-key'])
    expect(secrets.count).toBe(3)
    expect(secrets.countText).toBe('3 secrets kept')
    expect(secrets.error).toBeNull()
    expect(secrets.loading).toBe(false)
  })

  it.each([
    [{ gone: OVERVIEW.gone, oxq: { programs: [] } }, '1 secret kept'],
    [{ oxq: { programs: [] } }, 'No secrets kept'],
  ])('words the strip for %j', async (overview, text) => {
    fake.reply('secrets_overview', overview)
    const secrets = useSecretsStore()
    await secrets.load()
    expect(secrets.countText).toBe(text)
  })

  it('says "not set up" for an unidentified or unenrolled computer, and forgets it on the next success', async () => {
    const secrets = useSecretsStore()
    for (const code of ['not_enrolled', 'front_end_unidentified']) {
      fake.fail('secrets_overview', { code, message: 'no' })
      await secrets.load()
      expect(secrets.notSetUp).toBe(true)
      expect(secrets.error).toBeNull()
    }
    fake.reply('secrets_overview', OVERVIEW)
    await secrets.load()
    expect(secrets.notSetUp).toBe(false)
  })

  it('keeps what it showed when a later load fails', async () => {
    fake.reply('secrets_overview', OVERVIEW)
    const secrets = useSecretsStore()
    await secrets.load()
    fake.fail('secrets_overview', { code: 'bridge_timeout', message: 'slow' })
    await secrets.load()
    expect(secrets.error).toBe(SECRETS_TEXT.loadFailed)
    expect(secrets.count).toBe(3)
  })

  it('reads a reply of the wrong shape as empty rather than failing', () => {
    const overview = readOverview({ machines: [null, { label: 7, programs: 'x' }], oxq: null })
    expect(overview.machines).toEqual([{ service_id: '', label: '', programs: [] }])
    expect(overview.oxq.programs).toEqual([])
    expect(overview.gone).toEqual([])
  })
})

describe('secrets store: checks before keeping', () => {
  const oxq = (program: string): SecretAddress => ({ target: 'oxq', serviceId: null, program, name: 'key' })
  it.each<[SecretAddress, string, string | null]>([
    [{ ...machineAddress, name: 'Api-Token' }, '', SECRETS_TEXT.nameRule],
    [{ ...machineAddress, name: ' api-token' }, '', SECRETS_TEXT.nameRule],
    [{ ...machineAddress, name: 'a'.repeat(65) }, '', SECRETS_TEXT.nameRule],
    [{ ...machineAddress, program: '' }, 'v', SECRETS_TEXT.noProgram],
    [oxq('local my tool'), 'v', SECRETS_TEXT.programNameRule],
    [oxq('local '), 'v', SECRETS_TEXT.programNameRule],
    [oxq('local tab\u0007'), 'v', SECRETS_TEXT.programNameRule],
    [{ ...machineAddress, program: 'local two words' }, 'v', SECRETS_TEXT.programNameRule],
    [{ ...machineAddress, program: 'catalog program with spaces' }, 'v', null],
    [machineAddress, 'x'.repeat(65_536), null],
    [machineAddress, 'x'.repeat(65_537), SECRETS_TEXT.sizeLimit],
    [machineAddress, 'é'.repeat(32_768), null],
    [machineAddress, 'é'.repeat(32_768) + 'x', SECRETS_TEXT.sizeLimit],
    [machineAddress, '', null],
    [{ ...machineAddress, name: '0' }, 'v', null],
  ])('%j with a value of %#', (address, value, rule) => {
    expect(checkSecret(address, value)).toBe(rule)
  })
})

describe('secrets store: changes', () => {
  it('keeps a value as the base64 of its UTF-8 bytes, then reloads', async () => {
    fake.reply('secrets_overview', OVERVIEW).reply('secrets_put', null)
    const secrets = useSecretsStore()
    expect(await secrets.put({ ...machineAddress, serviceId: null, target: 'oxq', program: 'local mytool' }, 'é')).toBe(true)
    expect(fake.callsOf('secrets_put')[0].args).toEqual({
      target: 'oxq',
      serviceId: null,
      program: 'local mytool',
      name: 'api-token',
      valueB64: 'w6k=',
    })
    expect(fake.callsOf('secrets_overview')).toHaveLength(1)
    expect(secrets.busy).toBe(false)
  })

  it('refuses a broken rule without sending anything', async () => {
    const secrets = useSecretsStore()
    expect(await secrets.put({ ...machineAddress, name: 'Api-Token' }, 'v')).toBe(false)
    expect(secrets.actionError).toBe(SECRETS_TEXT.nameRule)
    expect(fake.calls).toEqual([])
  })

  it('holds busy until the reload after the change is done', async () => {
    const reload = deferred()
    fake.reply('secrets_remove', null).replyWith('secrets_overview', () => reload.promise)
    const secrets = useSecretsStore()
    const removing = secrets.remove(machineAddress)
    await Promise.resolve()
    expect(secrets.busy).toBe(true)
    reload.resolve(OVERVIEW)
    expect(await removing).toBe(true)
    expect(secrets.busy).toBe(false)
  })

  it.each([
    ['put', (s: ReturnType<typeof useSecretsStore>) => s.put(machineAddress, 'v'), 'secrets_put', SECRETS_TEXT.putFailed],
    ['remove', (s: ReturnType<typeof useSecretsStore>) => s.remove(machineAddress), 'secrets_remove', SECRETS_TEXT.removeFailed],
    ['forget', (s: ReturnType<typeof useSecretsStore>) => s.forget('svc-1'), 'secrets_forget', SECRETS_TEXT.forgetFailed],
    ['startOver', (s: ReturnType<typeof useSecretsStore>) => s.startOver(), 'secrets_start_over', SECRETS_TEXT.startOverFailed],
  ] as const)('%s: a failure shows the message as a sentence, or the fallback, and nothing reloads', async (_, act, cmd, fallback) => {
    const secrets = useSecretsStore()
    fake.fail(cmd, { code: 'secrets_locked', message: 'the store is locked' })
    expect(await act(secrets)).toBe(false)
    expect(secrets.actionError).toBe('The store is locked.')
    fake.fail(cmd, { code: 'unknown', message: '' })
    expect(await act(secrets)).toBe(false)
    expect(secrets.actionError).toBe(fallback)
    // A time-out is the bridge's, in a developer's words: the page says it in its own.
    fake.fail(cmd, { code: 'bridge_timeout', message: 'the background service did not respond in time' })
    expect(await act(secrets)).toBe(false)
    expect(secrets.actionError).toBe(fallback)
    expect(fake.callsOf('secrets_overview')).toEqual([])
  })

  it('never shows a failure that repeats the value', async () => {
    const secrets = useSecretsStore()
    fake.fail('secrets_put', { code: 'bad_value', message: 'cannot decode aHVudGVyMjI=' })
    await secrets.put(machineAddress, 'hunter22')
    expect(secrets.actionError).toBe(SECRETS_TEXT.putFailed)
  })

  it('retries, ignores a failed retry, and loads either way', async () => {
    fake.fail('secrets_retry', { code: 'x', message: 'still locked' }).reply('secrets_overview', OVERVIEW)
    const secrets = useSecretsStore()
    secrets.actionError = 'earlier'
    await secrets.retry()
    expect(fake.calls.map((c) => c.cmd)).toEqual(['secrets_retry', 'secrets_overview'])
    expect(secrets.actionError).toBe('earlier')
    expect(secrets.overview).not.toBeNull()
  })
})

describe('words of a kept secret', () => {
  const now = Date.UTC(2026, 0, 10, 12)
  const ago = (seconds: number) => now - seconds * 1000
  it.each([
    [ago(30), 'web', 'set just now on the web'],
    [ago(60), 'app', 'set 1 minute ago in this app'],
    [ago(150), 'program', 'set 2 minutes ago by the program'],
    [ago(90 * 60), 'web', 'set 1 hour ago on the web'],
    [ago(5 * 3600), 'console', "set 5 hours ago at the machine's console"],
    [ago(86_400), 'cli', 'set 1 day ago at a terminal'],
    [ago(3 * 86_400 + 5), null, 'set 3 days ago'],
    [ago(3 * 86_400), 'satellite', 'set 3 days ago'],
    [now + 60_000, null, 'set just now'],
  ])('%i from %j reads %j', (set, from, text) => {
    expect(keptText({ name: 'n', set_unix_ms: set, set_from: from }, now)).toBe(text)
  })
})
