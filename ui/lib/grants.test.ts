import { describe, expect, it } from 'vitest'
import { grantModeConflict, grantModes, grantModeWords, isPreGrantable, riskColorToken, riskTiers } from './grants'

const EXECUTE = "Running a command always asks you first, so it can't be allowed ahead of time."
const UNDONE = "Something that can't be undone asks you every time, so it can't be allowed ahead of time."

describe('risk tiers', () => {
  it('run from least to most dangerous, and only the first three can be allowed ahead of time', () => {
    expect(riskTiers.map((tier) => [tier, isPreGrantable(tier)])).toEqual([
      ['read_benign', true],
      ['read_sensitive', true],
      ['mutate', true],
      ['irreversible', false],
      ['execute', false],
    ])
    expect(isPreGrantable('something_new')).toBe(false)
    expect(isPreGrantable(undefined)).toBe(false)
  })

  it('name their colour token with hyphens', () => {
    expect(riskColorToken('read_sensitive')).toBe('--wyx-risk-read-sensitive')
  })
})

describe('grantModeConflict', () => {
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
  ])('%s with %s', (tier, mode, reason) => {
    expect(grantModeConflict(tier, mode)).toBe(reason)
  })
})

describe('grantModeWords', () => {
  it('gives the words of each mode', () => {
    expect(grantModes.map(grantModeWords)).toEqual(['Deny', 'Ask every time', 'Allow this session', 'Always allow'])
  })
})
