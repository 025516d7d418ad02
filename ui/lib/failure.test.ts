import { describe, expect, it } from 'vitest'
import { failureText, type FailureRules } from './failure'

const TIMEOUT = { code: 'bridge_timeout', message: 'the background service did not respond in time' }
const bare = Object.assign(Object.create(null) as object, { code: 7 })

describe('failureText', () => {
  it.each<[string, unknown, FailureRules, string]>([
    ["the service's own message stays", { code: 'locked', message: 'The login keyring is locked.' }, {}, 'The login keyring is locked.'],
    ['a thrown error keeps its text', new Error('boom'), {}, 'boom'],
    ['a text failure is its own text', 'no feed', {}, 'no feed'],
    ['a record without a message reads as its text form', { code: 'x' }, {}, '[object Object]'],
    ['an object without a text form still reads', bare, {}, '[object Object]'],
    ['an empty message stays empty', { code: 'x', message: '' }, {}, ''],
    ['a time-out gets the page sentence', TIMEOUT, { timedOut: 'Page words.' }, 'Page words.'],
    ['a time-out without that rule keeps the words', TIMEOUT, {}, TIMEOUT.message],
    ['an empty message takes the fallback', { code: 'x', message: '' }, { fallback: 'Fallback.' }, 'Fallback.'],
    ['a text failure is no message', 'plain text', { fallback: 'Fallback.' }, 'Fallback.'],
    ['nothing takes the fallback', null, { fallback: 'Fallback.' }, 'Fallback.'],
    ['a message as a sentence', { code: 'x', message: 'the store is locked' }, { sentence: true, fallback: 'F.' }, 'The store is locked.'],
    ['a fixed text outweighs the message and the time-out', TIMEOUT, { always: 'Fixed.', timedOut: 'Page words.' }, 'Fixed.'],
    ['a sentence keeps its own end', { code: 'x', message: 'why?' }, { sentence: true }, 'Why?'],
    ['a sentence keeps its ellipsis', { code: 'x', message: 'still reading…' }, { sentence: true }, 'Still reading…'],
  ])('%s', (_, failure, rules, shown) => {
    expect(failureText(failure, rules)).toBe(shown)
  })
})
