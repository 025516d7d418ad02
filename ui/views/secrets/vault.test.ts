import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { HEX64, NOW, VAULT_KEPT, VAULT_RUNS } from './fixtures'
import {
  VAULT_TEXT,
  check,
  checkAccess,
  passesNameKey,
  readKeptRecord,
  requestersSentence,
  runSentence,
  useVaultStore,
  vaultErrorSentence,
} from './vault'

let fake: FakeShell

beforeEach(() => {
  fake = installFakeShell()
  fake.reply('vault_status', { ok: true }).reply('vault_runs', VAULT_RUNS).reply('vault_kept', VAULT_KEPT)
  setActivePinia(createPinia())
})
afterEach(removeFakeShell)

describe('vault rules', () => {
  it.each([
    [`studio-mac=${HEX64}`, true],
    [`studio-mac=${HEX64.toUpperCase()}`, true],
    [`  studio-mac=${HEX64}  `, true],
    [`studio-mac=${HEX64.slice(1)}`, false],
    [`studio-mac=${HEX64}0`, false],
    [`=${HEX64}`, false],
    [`a=b=${HEX64}`, false],
    [`${'n'.repeat(64)}=${HEX64}`, true],
    [`${'n'.repeat(65)}=${HEX64}`, false],
    ['studio-mac', true],
  ])('%j passes the NAME=KEY rule: %s', (entry, ok) => {
    expect(passesNameKey(entry)).toBe(ok)
  })

  it.each<[string, string, string, string[], string | null]>([
    ['', 'k', 'v', ['this-computer'], VAULT_TEXT.noProgram],
    ['p', 'Key', 'v', ['this-computer'], VAULT_TEXT.nameRule],
    ['p', 'k', '', ['this-computer'], VAULT_TEXT.noValue],
    ['p', 'k', 'x'.repeat(65_536), ['this-computer'], null],
    ['p', 'k', 'x'.repeat(65_537), ['this-computer'], VAULT_TEXT.sizeLimit],
    ['p', 'k', 'v', [], VAULT_TEXT.noRequester],
    ['p', 'k', 'v', ['this-computer', `mac=${HEX64.slice(1)}`], VAULT_TEXT.nameKeyRule],
    ['p', 'k', 'v', ['svc-1', 'studio-mac'], null],
  ])('keeping %j %j with the requesters %#', (program, name, value, requesters, rule) => {
    expect(check(program, name, value, requesters)).toBe(rule)
  })

  it('runs the address and requester rules when only who may ask changes', () => {
    expect(checkAccess('p', 'k', [])).toBe(VAULT_TEXT.noRequester)
    expect(checkAccess('p', 'k', ['x=1'])).toBe(VAULT_TEXT.nameKeyRule)
    expect(checkAccess('p', 'k', ['svc-1'])).toBeNull()
  })

  it.each([
    [{ code: 'vault_unreachable', message: '' }, VAULT_TEXT.unreachable],
    [{ code: 'vault_unreachable', message: 'the vault is down' }, 'The vault is down.'],
    [{ code: 'vault_denied', message: '' }, 'Fallback.'],
    [{ code: 'bridge_timeout', message: 'the background service did not respond in time' }, 'Fallback.'],
    ['Command vault_put not found', 'Command vault_put not found.'],
  ])('%j reads %j', (error, text) => {
    expect(vaultErrorSentence(error, 'Fallback.')).toBe(text)
  })
})

describe('vault store', () => {
  it('loads status, runs and kept records together', async () => {
    const vault = useVaultStore()
    await vault.load()
    expect(fake.callsOf('vault_runs')[0].args).toEqual({ limit: 100 })
    expect(vault.kept.map((r) => r.name)).toEqual(['signing-key', 'gone-key'])
    expect(vault.runs).toHaveLength(2)
    expect(vault.status).toEqual({ ok: true })
  })

  it.each([
    [{ code: 'vault_unreachable', message: '' }, VAULT_TEXT.unreachable, true],
    [{ code: 'vault_unreachable', message: 'down for upkeep' }, VAULT_TEXT.unreachable, true],
    [{ code: 'bridge_timeout', message: 'slow' }, VAULT_TEXT.loadFailed, false],
  ])('a failed load of %j shows %j and keeps the lists', async (failure, text, unreachable) => {
    const vault = useVaultStore()
    await vault.load()
    fake.fail('vault_kept', failure)
    await vault.load()
    expect(vault.error).toBe(text)
    expect(vault.unreachable).toBe(unreachable)
    expect(vault.kept).toHaveLength(2)
    expect(vault.loading).toBe(false)
  })

  it('returns only the newcomers of a preview, or null with a sentence', async () => {
    fake.reply('vault_preview', {
      requesters: [
        { added: false, label: 'This computer', code: '11' },
        { added: true, label: 'Build box', code: '22' },
      ],
    })
    const vault = useVaultStore()
    expect(await vault.toConfirm('p', 'k', ['this-computer', 'svc-1'])).toEqual([{ added: true, label: 'Build box', code: '22' }])
    expect(fake.callsOf('vault_preview')[0].args).toEqual({ program: 'p', name: 'k', allow: ['this-computer', 'svc-1'] })
    fake.fail('vault_preview', { code: 'x', message: '' })
    expect(await vault.toConfirm('p', 'k', ['svc-1'])).toBeNull()
    expect(vault.actionError).toBe(VAULT_TEXT.previewFailed)
  })

  it('puts a kept record at the end, replacing one of the same program and name', async () => {
    const vault = useVaultStore()
    await vault.load()
    const record = { program: 'cat signer', name: 'signing-key', requesters: ['this computer'] }
    fake.reply('vault_put', record)
    expect(await vault.put('cat signer', 'signing-key', 'é', ['this-computer'], ['22'])).toBe(true)
    expect(fake.callsOf('vault_put')[0].args).toEqual({
      program: 'cat signer', name: 'signing-key', valueB64: 'w6k=', allow: ['this-computer'], confirmed: ['22'],
    })
    expect(vault.kept.map((r) => r.name)).toEqual(['gone-key', 'signing-key'])
    expect(vault.kept[1].requesters).toEqual(['this computer'])
  })

  it('changes who may ask in place', async () => {
    const vault = useVaultStore()
    await vault.load()
    fake.reply('vault_allow', { program: 'cat signer', name: 'signing-key', requesters: [] })
    expect(await vault.allow('cat signer', 'signing-key', ['svc-1'])).toBe(true)
    expect(fake.callsOf('vault_allow')[0].args).toEqual({ program: 'cat signer', name: 'signing-key', allow: ['svc-1'], confirmed: [] })
    expect(vault.kept.map((r) => [r.name, r.requesters.length])).toEqual([['signing-key', 0], ['gone-key', 0]])
  })

  it('refuses an empty list or a broken rule without sending', async () => {
    const vault = useVaultStore()
    expect(await vault.allow('p', 'k', [])).toBe(false)
    expect(vault.actionError).toBe(VAULT_TEXT.noRequester)
    expect(await vault.put('p', 'k', '', ['svc-1'])).toBe(false)
    expect(vault.actionError).toBe(VAULT_TEXT.noValue)
    expect(fake.calls.filter((c) => c.cmd === 'vault_put' || c.cmd === 'vault_allow')).toEqual([])
  })

  it.each([
    ['vault_put', (v: ReturnType<typeof useVaultStore>) => v.put('p', 'k', 'hunter22', ['svc-1']), VAULT_TEXT.putFailed],
    ['vault_allow', (v: ReturnType<typeof useVaultStore>) => v.allow('p', 'k', ['svc-1']), VAULT_TEXT.allowFailed],
  ] as const)('%s: a failure keeps the list and shows a sentence', async (cmd, act, fallback) => {
    const vault = useVaultStore()
    await vault.load()
    fake.fail(cmd, { code: 'x', message: '' })
    expect(await act(vault)).toBe(false)
    expect(vault.actionError).toBe(fallback)
    fake.fail(cmd, { code: 'x', message: 'quota reached' })
    await act(vault)
    expect(vault.actionError).toBe('Quota reached.')
    expect(vault.kept).toHaveLength(2)
    expect(vault.busy).toBe(false)
  })

  it('never shows a failure that repeats the value', async () => {
    const vault = useVaultStore()
    fake.fail('vault_put', { code: 'x', message: 'bad value hunter22' })
    await vault.put('p', 'k', 'hunter22', ['svc-1'])
    expect(vault.actionError).toBe(VAULT_TEXT.putFailed)
  })
})

describe('vault words', () => {
  it('reads runs in the user\'s clock', () => {
    const at = new Date(NOW)
    const time = `${String(at.getHours()).padStart(2, '0')}:${String(at.getMinutes()).padStart(2, '0')}`
    expect(runSentence({ ...VAULT_RUNS.runs[0], at_unix_ms: NOW, message: null })).toBe(
      `signer ran in the sealed vault for Build box at ${time}. It used signing-key. The answer went only to Build box.`,
    )
    expect(runSentence({ ...VAULT_RUNS.runs[0], used: [], message: null })).toContain('It read none of the secrets kept for it.')
    expect(runSentence({ ...VAULT_RUNS.runs[1], message: null })).toBe(
      `a machine could not run signer in the sealed vault at ${time}: it was not allowed`,
    )
  })

  it('says who may ask', () => {
    expect(requestersSentence(readKeptRecord(VAULT_KEPT.kept[0]).requesters)).toBe(
      'May ask: this computer, Build box, and studio-mac',
    )
    expect(requestersSentence([])).toBe('No one may ask')
  })
})
