import { describe, expect, it } from 'vitest'
import { sanitizeDisplayText, sanitizeMultiline, sanitizeReason } from './sanitize'
// Shared with the native side's own display sanitiser, which must agree case for case.
import sharedCases from './sanitize.cases.json'

describe('sanitizeDisplayText', () => {
  it.each(sharedCases.map((c) => [c.name, c] as const))('agrees with the native side on %s', (_, c) => {
    expect(sanitizeDisplayText(c.input, c.max)).toBe(c.output)
  })

  it.each([
    ['a right-to-left override', 'pay\u202Egnp.exe', 'paygnp.exe'],
    ['isolates and marks', '\u2067abc\u2069\u200F\u061C', 'abc'],
    ['zero-width characters and a byte-order mark', '\uFEFFa\u200Bb\u200Dc\u2060d', 'abcd'],
    ['tag characters', 'ok\u{E0001}\u{E0069}\u{E0067}\u{E007F}', 'ok'],
    ['a soft hyphen', 'in\u00ADvisible', 'invisible'],
    ['line and paragraph separators', 'one\u2028two\u2029', 'onetwo'],
    ['control characters', 'a\u0000b\u0007c\u007Fd\u0085e\u009F', 'abcde'],
    ['two line feeds', 'a\n\nb', 'a b'],
    ['tabs and carriage returns', '\ta\r\n\tb\t', 'a b'],
    ['runs of spaces', 'a    b', 'a b'],
    ['no-break spaces', 'a\u00A0\u00A0b\u202Fc\u2007d', 'a b c d'],
    ['a zero-width character between two spaces', 'a \u200B b', 'a b'],
    ['surrounding space', '  a  ', 'a'],
  ])('removes %s', (_, input, output) => {
    expect(sanitizeDisplayText(input, 100)).toBe(output)
  })

  it.each([[undefined], [null], [42], [{ toString: () => 'x' }]])('gives an empty text for %o', (value) => {
    expect(sanitizeDisplayText(value, 40)).toBe('')
  })

  it('keeps a text of exactly the limit whole', () => {
    const text = 'a'.repeat(40)
    expect(sanitizeDisplayText(text, 40)).toBe(text)
  })

  it('cuts a longer text to the limit, ending in an ellipsis', () => {
    const cut = sanitizeDisplayText('b'.repeat(41), 40)
    expect(cut).toBe(`${'b'.repeat(39)}…`)
    expect(cut).toHaveLength(40)
  })

  it('never ends a cut text in a space before the ellipsis', () => {
    expect(sanitizeDisplayText(`${'c'.repeat(38)} dddd`, 40)).toBe(`${'c'.repeat(38)}…`)
  })

  it('never splits a surrogate pair', () => {
    // The cut falls between the two halves of the emoji: it goes whole.
    const cut = sanitizeDisplayText(`${'e'.repeat(38)}😀tail`, 40)
    expect(cut).toBe(`${'e'.repeat(38)}…`)
    expect(cut).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/)
  })

  it('keeps a pair that fits before the cut', () => {
    expect(sanitizeDisplayText(`${'e'.repeat(37)}😀tail`, 40)).toBe(`${'e'.repeat(37)}😀…`)
  })

  it('cuts a reason of 300 characters to 279 and the ellipsis', () => {
    expect(sanitizeReason('r'.repeat(300))).toBe(`${'r'.repeat(279)}…`)
  })
})

describe('sanitizeMultiline', () => {
  it('keeps lines and spacing but drops direction, zero-width and control characters', () => {
    expect(sanitizeMultiline('Line one\r\n  indented\u202E evil\u200B\n\u0007tab\there\n\n', 100)).toBe(
      'Line one\n  indented evil\ntab\there',
    )
  })

  it('cuts a long text with "…" without splitting a character, and gives "" for a non-text', () => {
    expect(sanitizeMultiline('abcdef', 4)).toBe('abc…')
    expect(sanitizeMultiline('ab\u{1F600}cd', 4)).toBe('ab…')
    expect(sanitizeMultiline(42, 10)).toBe('')
  })
})
