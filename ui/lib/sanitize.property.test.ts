import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { sanitizeDisplayText } from './sanitize'

// What must never survive, whatever the text: format characters, separators,
// controls, tabs and line breaks, runs of spaces, surrounding space.
const HIDDEN = /[\p{Cf}\u2028\u2029\u0000-\u001F\u007F-\u009F\u00A0\u2007\u202F]/u

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/

// Text from programs: any code points, with the troublesome ones made common.
const outsideText = fc.oneof(
  fc.string({ unit: 'binary', maxLength: 400 }),
  fc
    .array(
      fc.oneof(
        fc.constantFrom('\u202E', '\u2067', '\u200B', '\uFEFF', '\u00AD', '\u2028', '\t', '\n', '\r', ' ', '\u00A0', '\u0085', '\u{E0041}', '…'),
        fc.string({ unit: 'grapheme', maxLength: 4 }),
      ),
      { maxLength: 120 },
    )
    .map((parts) => parts.join('')),
)

describe('sanitizeDisplayText properties', () => {
  it('leaves nothing that hides or reorders text, and never more than the limit', () => {
    fc.assert(
      fc.property(outsideText, fc.integer({ min: 1, max: 300 }), (text, limit) => {
        const shown = sanitizeDisplayText(text, limit)
        expect(shown.length).toBeLessThanOrEqual(limit)
        expect(shown).not.toMatch(HIDDEN)
        expect(shown).not.toMatch(/ {2}/)
        expect(shown).toBe(shown.trim())
        expect(shown).not.toMatch(LONE_SURROGATE) // a cut never splits a character
      }),
      { numRuns: 500 },
    )
  })

  it('keeps a short clean text whole and cleans a cleaned text to itself', () => {
    fc.assert(
      fc.property(outsideText, fc.integer({ min: 1, max: 300 }), (text, limit) => {
        const shown = sanitizeDisplayText(text, limit)
        expect(sanitizeDisplayText(shown, limit)).toBe(shown)
        const whole = sanitizeDisplayText(text, 100_000)
        if (whole.length <= limit) expect(shown).toBe(whole)
        else expect(shown.endsWith('…')).toBe(true)
      }),
      { numRuns: 500 },
    )
  })

  it('gives an empty text for anything that is not a text', () => {
    fc.assert(
      fc.property(fc.anything().filter((value) => typeof value !== 'string'), (value) => {
        expect(sanitizeDisplayText(value, 50)).toBe('')
      }),
      { numRuns: 200 },
    )
  })
})
