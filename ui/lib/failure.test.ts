import { describe, expect, it } from 'vitest'
import { pageFailure } from './failure'

describe('pageFailure', () => {
  it.each([
    ['a time-out gets the page sentence', { code: 'bridge_timeout', message: 'the background service did not respond in time' }, 'Page words.'],
    ["the service's own message stays", { code: 'locked', message: 'The login keyring is locked.' }, 'The login keyring is locked.'],
    ['a thrown error keeps its text', new Error('boom'), 'boom'],
  ])('%s', (_, failure, shown) => {
    expect(pageFailure(failure, 'Page words.')).toBe(shown)
  })
})
