import { describe, expect, it } from 'vitest'
import { isUiError, toUiError } from './errors'

describe('toUiError', () => {
  it('returns a UI error record itself, untouched', () => {
    const record = { code: 'bridge_timeout', message: 'the background service did not respond in time' }
    expect(toUiError(record)).toBe(record)
  })

  it('keeps a record whose message is not a text', () => {
    const record = { code: 'odd', message: 42 }
    expect(toUiError(record)).toBe(record)
  })

  it.each([
    ['a plain text', 'Command nope not found', 'Command nope not found'],
    ['an error object', new Error('boom'), 'boom'],
    ['a record with a numeric code', { code: 7, message: 'x' }, '[object Object]'],
    ['null', null, 'null'],
    ['undefined', undefined, 'undefined'],
    ['a number', 3, '3'],
    ['an object without a prototype', Object.create(null), '[object Object]'],
  ])('turns %s into code "unknown"', (_, failure, message) => {
    expect(toUiError(failure)).toEqual({ code: 'unknown', message })
  })
})

describe('isUiError', () => {
  it.each([
    [{ code: 'a', message: 'b' }, true],
    [{ code: 'a', message: undefined }, true],
    [{ code: 'a' }, false],
    [{ message: 'b' }, false],
    [{ code: 1, message: 'b' }, false],
    [null, false],
    ['code', false],
  ])('%o → %s', (value, expected) => {
    expect(isUiError(value)).toBe(expected)
  })
})
