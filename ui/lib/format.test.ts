import { describe, expect, it } from 'vitest'
import { formatBytes, formatUnixTime, shortenMiddle } from './format'

describe('formatBytes', () => {
  it.each([
    [0, '0 GB'],
    [-5, '0 GB'],
    [Number.NaN, '0 GB'],
    [Number.POSITIVE_INFINITY, '0 GB'],
    [12_400_000_000, '12 GB'],
    [1_250_000_000, '1.3 GB'],
    [1_450_000_000, '1.5 GB'],
    [1_049_999_999, '1.0 GB'],
    [9_960_000_000, '10.0 GB'],
    [10_000_000_000, '10 GB'],
    [999_000_000, '999 MB'],
    [999_600_000, '1000 MB'],
    [2_500_000, '3 MB'],
    [1_500, '2 KB'],
    [400, '1 KB'],
  ])('%d bytes → %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text)
  })
})

describe('formatUnixTime', () => {
  it.each([[0], [null], [undefined], [Number.NaN], [1e20]])('shows a dash for %s', (value) => {
    expect(formatUnixTime(value)).toBe('—')
  })

  it('writes the local date with year, short month, day, hour and minute but no seconds', () => {
    // Noon UTC, so the day is the same in every time zone a test machine uses.
    const text = formatUnixTime(Date.UTC(2024, 2, 15, 12, 0, 7) / 1000)
    expect(text).toContain('2024')
    expect(text).toContain('15')
    expect(text).toMatch(/Mar/)
    expect(text).not.toMatch(/\d:\d\d:\d\d/)
  })
})

describe('shortenMiddle', () => {
  it('keeps a text within the limit and cuts a longer one around "…", the start taking the odd character', () => {
    const text = 'a'.repeat(100) + 'b'.repeat(100)
    expect(shortenMiddle(text, 200)).toBe(text)
    expect(shortenMiddle(text, 160)).toBe(`${'a'.repeat(80)}…${'b'.repeat(79)}`)
    expect(shortenMiddle('abcdef', 4)).toBe('ab…f')
  })

  it('never splits a character made of two units', () => {
    expect(shortenMiddle('a\u{1F600}bcd\u{1F600}e', 4)).toBe('a…e')
    expect(shortenMiddle('ab\u{1F600}', 3)).toBe('a…')
  })
})
