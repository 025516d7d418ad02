import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { invoke } from './shell'
import { installFakeShell, removeFakeShell, type FakeShell } from './testing'

let fake: FakeShell
beforeEach(() => {
  fake = installFakeShell()
})
afterEach(removeFakeShell)

describe('invoke', () => {
  it('rejects with the command error record that the shell carries as JSON text', async () => {
    fake.fail('get_status', { code: 'bridge_disconnected', message: 'not connected' })
    await expect(invoke('get_status')).rejects.toEqual({ code: 'bridge_disconnected', message: 'not connected' })
  })

  it('passes a record that the shell rejects with as it is', async () => {
    const record = { code: 'tool_failed', message: 'launchctl failed' }
    fake.replyWith('daemon_start', () => Promise.reject(record))
    await expect(invoke('daemon_start')).rejects.toBe(record)
  })

  it.each([
    ['an unknown command', 'Command nope not found'],
    ['JSON that is not a record', '{"code": 3, "message": "x"}'],
    ['text that only looks like JSON', '{not json'],
  ])('rejects with the shell text for %s', async (_, text) => {
    fake.fail('nope', text)
    // @ts-expect-error a name the contract does not know
    await expect(invoke('nope')).rejects.toBe(text)
  })

  it('rejects clearly when the page has no shell interface', async () => {
    removeFakeShell()
    await expect(invoke('get_status')).rejects.toThrow('the kestrune shell interface is not available')
  })
})
