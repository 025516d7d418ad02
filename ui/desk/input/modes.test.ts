import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import { watchTerminalModes } from './modes'

const bytes = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0))
const text = (data: Uint8Array | null) => (data ? String.fromCharCode(...data) : null)

describe('watchTerminalModes', () => {
  it.each([
    ['sets flags', '\x1b[=8u', 8],
    ['adds bits', '\x1b[=8u\x1b[=1;2u', 9],
    ['removes bits', '\x1b[=9u\x1b[=8;3u', 1],
    ['set without flags gives 0', '\x1b[=8u\x1b[=u', 0],
    ['pop restores the pushed flags', '\x1b[=1u\x1b[>8u\x1b[<u', 1],
    ['pop of an empty stack gives 0', '\x1b[=8u\x1b[<u', 0],
    ['pop n sets the last value popped', '\x1b[=1u\x1b[>2u\x1b[>4u\x1b[<2u', 1],
    ['keeps only 5 bits', '\x1b[=255u', 31],
    ['malformed sequences change nothing', '\x1b[=8u\x1b[=x;u\x1b[?u', 8],
  ])('%s', (_name, input, flags) => {
    const modes = watchTerminalModes()
    modes.feed(bytes(input))
    expect(modes.keyboardFlags()).toBe(flags)
  })

  it('keeps only the newest 16 saved flags', () => {
    const modes = watchTerminalModes()
    let input = ''
    for (let i = 1; i <= 17; i++) input += `\x1b[>${i}u`
    modes.feed(bytes(input + '\x1b[<16u'))
    // The 17th push dropped the oldest entry (the starting 0); 16 pops reach the first push.
    expect(modes.keyboardFlags()).toBe(1)
    modes.feed(bytes('\x1b[<u'))
    expect(modes.keyboardFlags()).toBe(0)
  })

  it('answers the flags query and follows the pixel mouse mode', () => {
    const modes = watchTerminalModes()
    expect(text(modes.feed(bytes('\x1b[=9u\x1b[?u')))).toBe('\x1b[?9u')
    expect(modes.feed(bytes('\x1b[?1000;1016:2h'))).toBeNull()
    expect(modes.pointerActive()).toBe(true)
    modes.feed(bytes('\x1b[?1016l'))
    expect(modes.pointerActive()).toBe(false)
    modes.feed(bytes('\x1b[?10160h'))
    expect(modes.pointerActive()).toBe(false)
  })

  it('reset forgets flags, the stack, the pointer mode and a partial sequence', () => {
    const modes = watchTerminalModes()
    modes.feed(bytes('\x1b[>8u\x1b[?1016h\x1b[=1'))
    modes.reset()
    modes.feed(bytes('u\x1b[<u'))
    expect([modes.keyboardFlags(), modes.pointerActive()]).toEqual([0, false])
  })

  const token = fc.constantFrom(
    '\x1b[=8u', '\x1b[=1;2u', '\x1b[=8;3u', '\x1b[>8u', '\x1b[>u', '\x1b[<u', '\x1b[<3u', '\x1b[?u',
    '\x1b[?1016h', '\x1b[?1016l', '\x1b[?25;1016h', '\x1b[31m', '\x1b]0;title\x07', '\x1b', 'hello', '\r\n', 'é',
  )
  it('gives the same result however the output is split', () => {
    fc.assert(
      fc.property(fc.array(token, { maxLength: 30 }), fc.array(fc.nat(), { maxLength: 8 }), (tokens, cuts) => {
        const all = bytes(tokens.join(''))
        const whole = watchTerminalModes()
        const wholeAnswers = text(whole.feed(all)) ?? ''
        const split = watchTerminalModes()
        const points = [...new Set(cuts.map((c) => c % (all.length + 1)))].sort((a, b) => a - b)
        let answers = ''
        let at = 0
        for (const point of [...points, all.length]) {
          answers += text(split.feed(all.subarray(at, point))) ?? ''
          at = point
        }
        expect([split.keyboardFlags(), split.pointerActive(), answers]).toEqual([
          whole.keyboardFlags(), whole.pointerActive(), wholeAnswers,
        ])
      }),
      { numRuns: 300 },
    )
  })
})
