import { describe, expect, it } from 'vitest'
import { utf8Length } from '@/lib/utf8'
import { actionSentence, base64Utf8, echoesSecret, errorSentence, isSecretName, joinedList, shortProgram } from './rules'

describe('secret names', () => {
  it.each([
    ['api-token', true],
    ['0', true],
    ['a.b_c-d', true],
    ['a'.repeat(64), true],
    ['a'.repeat(65), false],
    ['Api-Token', false],
    [' api-token', false],
    ['-token', false],
    ['.token', false],
    ['', false],
    ['api token', false],
  ])('%j is a name: %s', (name, ok) => {
    expect(isSecretName(name)).toBe(ok)
  })
})

describe('UTF-8 sizes and base64', () => {
  it.each([
    ['', 0],
    ['abc', 3],
    ['é', 2],
    ['€', 3],
    ['😀', 4],
    ['\uD800', 3], // a lone surrogate is written as U+FFFD
  ])('%j takes %i bytes, as the encoder writes it', (text, bytes) => {
    expect(utf8Length(text)).toBe(bytes)
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length)
  })

  it('sends the UTF-8 bytes of a value outside ASCII', () => {
    expect(base64Utf8('é')).toBe('w6k=')
    expect(base64Utf8('')).toBe('')
    expect(base64Utf8('pässwörd 🔑')).toBe(Buffer.from('pässwörd 🔑', 'utf8').toString('base64'))
  })

  it('encodes a value larger than one chunk of characters whole', () => {
    const value = 'ü'.repeat(40_000)
    expect(Buffer.from(base64Utf8(value), 'base64').toString('utf8')).toBe(value)
  })
})

describe('error sentences', () => {
  it.each([
    [{ code: 'x', message: 'the store is locked' }, 'The store is locked.'],
    [{ code: 'x', message: 'Done already!' }, 'Done already!'],
    [{ code: 'x', message: 'why?' }, 'Why?'],
    [{ code: 'x', message: '' }, 'Fallback.'],
    [{ code: 'x' }, 'Fallback.'],
    ['plain text', 'Fallback.'],
    [null, 'Fallback.'],
  ])('%j reads %j', (error, text) => {
    expect(errorSentence(error, 'Fallback.')).toBe(text)
  })

  it.each([
    [{ code: 'keyring_locked', message: 'The login keyring is locked.' }, 'The login keyring is locked.'],
    [{ code: 'bridge_timeout', message: 'the background service did not respond in time' }, 'Fallback.'],
    [{ code: 'x', message: '' }, 'Fallback.'],
  ])('an action failing with %j reads %j', (error, text) => {
    expect(actionSentence(error, 'Fallback.')).toBe(text)
  })

  it('notices a failure that repeats the value or its base64', () => {
    expect(echoesSecret({ message: 'bad value hunter22' }, 'hunter22', 'aHVudGVyMjI=')).toBe(true)
    expect(echoesSecret({ message: 'cannot decode aHVudGVyMjI=' }, 'hunter22', 'aHVudGVyMjI=')).toBe(true)
    expect(echoesSecret({ message: 'the store is locked' }, 'hunter22', 'aHVudGVyMjI=')).toBe(false)
    expect(echoesSecret({ message: 'a store' }, 'a', 'YQ==')).toBe(false)
  })
})

describe('list words', () => {
  it.each([
    [[], ''],
    [['a'], 'a'],
    [['a', 'b'], 'a and b'],
    [['a', 'b', 'c'], 'a, b, and c'],
  ])('%j joins as %j', (items, text) => {
    expect(joinedList(items)).toBe(text)
  })

  it('names a program by the last word of its id', () => {
    expect(shortProgram('local brackwel')).toBe('brackwel')
    expect(shortProgram(' catalog.signer ')).toBe('catalog.signer')
  })
})
