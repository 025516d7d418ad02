import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { KEEPER_AUDIT, KEEPER_STATE, NOW } from './fixtures'
import {
  KEEPER_TEXT,
  auditText,
  auditTitle,
  canAllow,
  keepLabel,
  readAuditLine,
  relativeTime,
  remainingTime,
  useKeeperStore,
} from './keeper'

let fake: FakeShell

beforeEach(() => {
  fake = installFakeShell()
  fake.reply('keeper_state', KEEPER_STATE).reply('keeper_audit', KEEPER_AUDIT)
  setActivePinia(createPinia())
})
afterEach(removeFakeShell)

describe('keeper store', () => {
  it('loads the state and the last hundred audit lines together', async () => {
    const keeper = useKeeperStore()
    await keeper.load()
    expect(fake.callsOf('keeper_audit')[0].args).toEqual({ limit: 100 })
    expect(keeper.enabled).toBe(true)
    expect(keeper.state?.grants.map((g) => g.id)).toEqual(['g-1', 'g-2'])
    expect(keeper.audit).toHaveLength(2)
  })

  it('keeps what it had when either load fails', async () => {
    const keeper = useKeeperStore()
    await keeper.load()
    fake.fail('keeper_audit', { code: 'bridge_timeout', message: 'slow' })
    await keeper.load()
    expect(keeper.loadError).toBe(KEEPER_TEXT.loadFailed)
    expect(keeper.state?.keys).toHaveLength(1)
    expect(keeper.audit).toHaveLength(2)
  })

  it.each(['Release', 'release signing', '', '-x', 'a'.repeat(65)])('refuses the key name %j before sending', async (name) => {
    const keeper = useKeeperStore()
    expect(await keeper.createKey(name, 'ed25519')).toBe(false)
    expect(keeper.actionError).toBe(KEEPER_TEXT.keyNameRule)
    expect(keeper.busy).toBe(false)
    expect(fake.callsOf('keeper_key_create')).toEqual([])
  })

  it('runs a change, reloads, and shows a failure as a sentence', async () => {
    fake.reply('keeper_key_create', {})
    const keeper = useKeeperStore()
    expect(await keeper.createKey('release-signing', 'hmac')).toBe(true)
    expect(fake.callsOf('keeper_key_create')[0].args).toEqual({ name: 'release-signing', kind: 'hmac' })
    expect(fake.callsOf('keeper_state')).toHaveLength(1)

    fake.fail('keeper_revoke', { code: 'keeper_unknown_grant', message: 'no such grant' })
    expect(await keeper.revoke('g-1')).toBe(false)
    expect(keeper.actionError).toBe('No such grant.')
    fake.fail('keeper_unstop', 'Command keeper_unstop not found')
    expect(await keeper.unstop('p', 'm')).toBe(false)
    expect(keeper.actionError).toBe('Command keeper_unstop not found.')
    fake.fail('keeper_revoke', { code: 'bridge_timeout', message: 'the background service did not respond in time' })
    expect(await keeper.revoke('g-1')).toBe(false)
    expect(keeper.actionError).toBe(KEEPER_TEXT.actionFailed)
    expect(keeper.busy).toBe(false)
  })

  it('shows the state that switching returns before the reload', async () => {
    fake.reply('keeper_set', { ...KEEPER_STATE, enabled: false }).replyWith('keeper_state', () => new Promise(() => {}))
    const keeper = useKeeperStore()
    void keeper.setEnabled(false)
    await new Promise((r) => setTimeout(r, 0))
    expect(fake.callsOf('keeper_set')[0].args).toEqual({ enabled: false })
    expect(keeper.enabled).toBe(false)
    expect(keeper.busy).toBe(true)
  })
})

describe('keeper words', () => {
  it.each([
    [NOW - 30_000, 'just now'],
    [NOW, 'just now'],
    [NOW + 30_000, 'in a moment'],
    [NOW - 60_000, '1 minute ago'],
    [NOW - 150_000, '3 minutes ago'],
    [NOW + 2 * 3_600_000, 'in 2 hours'],
    [NOW - 36 * 3_600_000, '2 days ago'],
    [NOW - 86_400_000, '1 day ago'],
  ])('a moment at %i is %j', (moment, text) => {
    expect(relativeTime(moment, NOW)).toBe(text)
  })

  it.each([
    [NOW - 1000, 'ended'],
    [NOW, 'ended'],
    [NOW + 59_000, 'for less than a minute more'],
    [NOW + 60_000, 'for 1 more minute'],
    [NOW + 90_000, 'for 2 more minutes'],
    [NOW + 5_400_000, 'for 2 more hours'],
    [NOW + 30 * 86_400_000, 'for 30 more days'],
    [NOW + 86_400_000, 'for 1 more day'],
  ])('a permission ending at %i holds %j', (until, text) => {
    expect(remainingTime(until, NOW)).toBe(text)
  })

  it.each([
    [null, 'Keep your keys for programs on other computers'],
    ['you', 'Keep your keys for programs on other computers'],
    ['Robin', "Keep Robin's keys for programs on other computers"],
  ])('labels the switch for persona %j', (persona, label) => {
    expect(keepLabel(persona)).toBe(label)
  })

  it('reads audit lines: summaries, verdicts, and which may be allowed', () => {
    const [refused, many] = KEEPER_AUDIT.lines.map(readAuditLine)
    expect(auditTitle(refused)).toBe('Refused')
    expect(auditText(refused, NOW)).toBe('brackwel on Laptop (you) asked to sign with release-signing, 2 minutes ago')
    expect(canAllow(refused)).toBe(true)

    expect(auditTitle(many)).toBe('Refused, many times')
    expect(auditText(many, NOW)).toBe('Refused 40 times., just now')
    expect(canAllow(many)).toBe(false) // no handle

    const budget = readAuditLine({ verdict: 'keeper_budget', program_name: '', machine_label: 'Box', machine_persona: 'Sam', op: 'frob', key: 'k', at_unix_ms: NOW })
    expect(auditTitle(budget)).toBe('Over its limit')
    expect(auditText(budget, NOW)).toBe('A program on Box (Sam) asked to use k, just now')
    expect(auditTitle(readAuditLine({ reason: 'uses_dropped', said: 's' }))).toBe('Taken off this list')
    expect(auditTitle(readAuditLine({ verdict: 'weird' }))).toBe('Not done')
    expect(canAllow(readAuditLine({ handle: 'h', can_allow: true }))).toBe(false) // no allow texts
  })
})
