import { describe, expect, it } from 'vitest'
import { grantModeConflict, grantModeWords, isPreGrantable, riskTiers, riskColorToken } from './grants'

const EXECUTE = "Running a command always asks you first, so it can't be allowed ahead of time."
const UNDONE = "Something that can't be undone asks you every time, so it can't be allowed ahead of time."

describe('grant vocabulary', () => {
  it('orders the tiers from least to most dangerous; only the first three can be allowed ahead of time', () => {
    expect(riskTiers).toEqual(['read_benign', 'read_sensitive', 'mutate', 'irreversible', 'execute'])
    expect(riskTiers.filter(isPreGrantable)).toEqual(['read_benign', 'read_sensitive', 'mutate'])
    expect(riskColorToken('read_sensitive')).toBe('--wyx-risk-read-sensitive')
  })

  it.each([
    ['mutate', 'allow', null],
    ['read_benign', 'allow-session', null],
    ['irreversible', 'allow-session', UNDONE],
    ['irreversible', 'allow', UNDONE],
    ['irreversible', 'ask', null],
    ['execute', 'allow', EXECUTE],
    ['execute', 'allow-session', EXECUTE],
    ['execute', 'ask', null],
    ['execute', 'deny', null],
    ['some_new_tier', 'allow', UNDONE],
  ])('the conflict of tier %s with mode %s', (tier, mode, reason) => {
    expect(grantModeConflict(tier, mode)).toBe(reason)
  })

  it('words each mode; an unknown mode reads as itself', () => {
    expect(['deny', 'ask', 'allow-session', 'allow', 'later'].map(grantModeWords)).toEqual([
      'Deny', 'Ask every time', 'Allow this session', 'Always allow', 'later',
    ])
  })
})
