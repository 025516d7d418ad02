import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { formatFileSize } from '@/kit/fields/fileDrop'
import { formatBytes } from './format'

const UNITS = { KB: 1e3, MB: 1e6, GB: 1e9 } as const

function shownBytes(text: string): number {
  const match = /^(\d+(?:\.\d)?) (KB|MB|GB)$/.exec(text)
  if (!match) throw new Error(`not a byte count: ${text}`)
  return Number(match[1]) * UNITS[match[2] as keyof typeof UNITS]
}

describe('formatBytes properties', () => {
  const sizes = fc.oneof(fc.integer({ min: 1, max: 2 ** 53 - 1 }), fc.double({ min: 1, max: 1e18, noNaN: true }))

  it('writes a whole or one-decimal number with its unit, off by at most half its last digit', () => {
    fc.assert(
      fc.property(sizes, (bytes) => {
        const text = formatBytes(bytes)
        const shown = shownBytes(text)
        if (bytes < 500) {
          expect(text).toBe('1 KB') // below a kilobyte still reads "1 KB"
          return
        }
        const unit = UNITS[text.slice(-2) as keyof typeof UNITS]
        const lastDigit = text.includes('.') ? unit / 10 : unit
        expect(Math.abs(shown - bytes)).toBeLessThanOrEqual(lastDigit / 2 + bytes * 1e-12)
      }),
      { numRuns: 500 },
    )
  })

  it('never shows a larger count as smaller', () => {
    fc.assert(
      fc.property(sizes, sizes, (a, b) => {
        const [low, high] = a <= b ? [a, b] : [b, a]
        expect(shownBytes(formatBytes(low))).toBeLessThanOrEqual(shownBytes(formatBytes(high)))
      }),
      { numRuns: 500 },
    )
  })

  it('shows nothing for what is not a positive count', () => {
    const odd = fc.oneof(fc.constantFrom(0, -0, Number.NaN, Infinity, -Infinity), fc.double({ max: 0 }), fc.anything())
    fc.assert(
      fc.property(odd, (value) => {
        if (typeof value === 'number' && Number.isFinite(value) && value > 0) return
        expect(formatBytes(value as number)).toBe('0 GB')
      }),
      { numRuns: 200 },
    )
  })
})

describe('formatFileSize properties', () => {
  it('writes bytes, then kibibytes and mebibytes to one decimal, close to the size', () => {
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 2 ** 50 }), (bytes) => {
        const text = formatFileSize(bytes)
        const match = /^(\d+(?:\.\d)?) (B|KB|MB)$/.exec(text)
        expect(match, text).not.toBeNull()
        const shown = Number(match![1]) * { B: 1, KB: 1024, MB: 1048576 }[match![2] as 'B' | 'KB' | 'MB']
        expect(Math.abs(shown - bytes)).toBeLessThanOrEqual(match![2] === 'B' ? 0 : match![2] === 'KB' ? 52 : 52429)
      }),
      { numRuns: 500 },
    )
  })
})
