import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { utf8Length } from './utf8'

const written = (text: string) => new TextEncoder().encode(text).length

// Plain characters and a lone surrogate at the end are in the secrets' and the desk's tables.
describe('UTF-8 length of surrogates', () => {
  it.each([
    ['\uDC00', 3],
    ['\uDC00\uD800', 6],
    // A high surrogate before something that isn't its pair stands alone.
    ['\uD800a', 4],
    ['\uD800é', 5],
    ['\uD800\u4E00', 6],
    ['\uD800\uD83D\uDE00', 7],
  ])('%j takes %i bytes, as the encoder writes it', (text, bytes) => {
    expect(utf8Length(text)).toBe(bytes)
    expect(written(text)).toBe(bytes)
  })

  it('agrees with the encoder on any string of UTF-16 units', () => {
    const unit = fc.oneof(
      fc.integer({ min: 0, max: 0xffff }),
      fc.integer({ min: 0xd800, max: 0xdfff }),
      fc.integer({ min: 0, max: 0x7f }),
    )
    fc.assert(
      fc.property(fc.array(unit, { maxLength: 24 }), (units) => {
        const text = String.fromCharCode(...units)
        expect(utf8Length(text)).toBe(written(text))
      }),
    )
  })
})
