import { describe, expect, it } from 'vitest'
import { isSessionBroken, licenseName, sessionStateLabel } from './labels'

describe('licenseName', () => {
  it.each([
    [' mit ', 'MIT'],
    ['Apache-2.0', 'Apache 2.0'],
    ['gemma-terms', 'Gemma Terms of Use'],
    [' my-own-terms ', ' my-own-terms '],
    ['constructor', 'constructor'],
    ['', 'License not listed'],
    ['   ', 'License not listed'],
    [undefined, 'License not listed'],
    [null, 'License not listed'],
  ])('%o → %s', (id, name) => {
    expect(licenseName(id)).toBe(name)
  })
})

describe('session states', () => {
  it.each([
    ['connected', 'Connected', false],
    ['connecting', 'Connecting', false],
    ['offline', 'Offline', false],
    ['revoked', 'Revoked', true],
    ['reenroll_required', 'Re-enrollment required', true],
    ['broken', 'Needs reset', true],
    ['not_enrolled', 'Not enrolled', false],
    ['sleeping', null, false],
    [null, null, false],
  ])('%s is labelled %s, needs a reset: %s', (state, label, broken) => {
    expect(sessionStateLabel(state)).toBe(label)
    expect(isSessionBroken(state)).toBe(broken)
  })
})
