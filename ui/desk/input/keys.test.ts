import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import { encodeKittyKey, keyReport, terminalKeyBytes, type KeyInput } from './keys'

const key = (over: Partial<KeyInput>): KeyInput => ({
  type: 'keydown', key: '', code: '', shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, repeat: false, ...over,
})

describe('encodeKittyKey', () => {
  it.each([
    ['KeyA', 1, 1, '\x1b[97u'],
    ['KeyA', 1, 2, '\x1b[97;1:2u'],
    ['KeyA', 1, 3, '\x1b[97;1:3u'],
    ['KeyA', 5, 1, '\x1b[97;5u'],
    ['ArrowUp', 2, 1, '\x1b[1;2:1A'],
    ['F1', 1, 1, '\x1b[1;1:1P'],
    ['Delete', 1, 1, '\x1b[3;1:1~'],
    ['F3', 3, 3, '\x1b[13;3:3~'],
    ['Numpad9', 1, 1, '\x1b[57408u'],
    ['IntlBackslash', 1, 1, '\x1b[92u'],
  ])('%s with modifiers %i, event %i', (code, modifiers, event, bytes) => {
    expect(encodeKittyKey(keyReport(code)!, modifiers, event)).toBe(bytes)
  })

  it('has no report for keys outside the table', () => {
    expect(keyReport('F13')).toBeNull()
    expect(keyReport('CapsLock')).toBeNull()
  })
})

describe('terminalKeyBytes', () => {
  it.each([
    ['A pressed with all keys reported', key({ code: 'KeyA', key: 'a' }), 8, '\x1b[97u'],
    ['A repeated', key({ code: 'KeyA', key: 'a', repeat: true }), 8, '\x1b[97;1:2u'],
    ['A released', key({ type: 'keyup', code: 'KeyA', key: 'a' }), 8, '\x1b[97;1:3u'],
    ['Shift-ArrowUp', key({ code: 'ArrowUp', key: 'ArrowUp', shiftKey: true }), 8, '\x1b[1;2:1A'],
    ['Control-C with the protocol', key({ code: 'KeyC', key: 'c', ctrlKey: true }), 8, '\x03'],
    ['Control-C without it', key({ code: 'KeyC', key: 'c', ctrlKey: true }), 0, '\x03'],
    ['Meta-C', key({ code: 'KeyC', key: 'c', metaKey: true }), 8, null],
    ['Meta-C legacy', key({ code: 'KeyC', key: 'c', metaKey: true }), 0, null],
    ['a key without a report', key({ code: 'CapsLock', key: 'CapsLock' }), 8, null],
    ['Alt-ArrowLeft legacy', key({ code: 'ArrowLeft', key: 'ArrowLeft', altKey: true }), 0, '\x1b\x1b[D'],
    ['Control-Space', key({ code: 'Space', key: ' ', ctrlKey: true }), 0, '\x00'],
    ['Control-a', key({ code: 'KeyA', key: 'a', ctrlKey: true }), 0, '\x01'],
    ['Control-[ ', key({ code: 'BracketLeft', key: '[', ctrlKey: true }), 0, '\x1b'],
    ['Control-1 has no control character', key({ code: 'Digit1', key: '1', ctrlKey: true }), 0, null],
    ['Alt-x', key({ code: 'KeyX', key: 'x', altKey: true }), 0, '\x1bx'],
    ['a typed character', key({ code: 'KeyE', key: 'é' }), 0, 'é'],
    ['a keyup without the protocol', key({ type: 'keyup', code: 'KeyA', key: 'a' }), 0, null],
    ['F5', key({ code: 'F5', key: 'F5' }), 0, '\x1b[15~'],
    ['F2', key({ code: 'F2', key: 'F2' }), 0, '\x1bOQ'],
    ['a named key outside the table', key({ code: 'CapsLock', key: 'CapsLock' }), 0, null],
    ['a keypress', key({ type: 'keypress', code: 'KeyA', key: 'a' }), 0, null],
  ])('%s', (_name, event, flags, bytes) => {
    expect(terminalKeyBytes(event, flags)).toBe(bytes)
  })

  it('never throws, whatever the event', () => {
    fc.assert(
      fc.property(
        fc.record({
          type: fc.constantFrom('keydown', 'keyup', 'keypress', 'input'),
          key: fc.string({ maxLength: 4 }),
          code: fc.oneof(fc.string({ maxLength: 12 }), fc.constantFrom('KeyA', 'ArrowUp', 'F3', 'Numpad0', 'Space')),
          shiftKey: fc.boolean(), altKey: fc.boolean(), ctrlKey: fc.boolean(), metaKey: fc.boolean(), repeat: fc.boolean(),
        }),
        fc.integer({ min: 0, max: 31 }),
        (event, flags) => {
          const bytes = terminalKeyBytes(event, flags)
          expect(bytes === null || typeof bytes === 'string').toBe(true)
        },
      ),
      { numRuns: 500 },
    )
  })
})
