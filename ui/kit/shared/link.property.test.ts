import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { safeLinkTarget } from './link'

const PAGE = 'https://app.invalid/base/page'

// What a browser skips while it reads a URL, sprinkled into a target.
const ignoredByBrowsers = fc.constantFrom('\t', '\n', '\r')
function sprinkle(text: string, noise: string[], at: number[]): string {
  let out = text
  noise.forEach((n, i) => {
    const p = at[i] % (out.length + 1)
    out = out.slice(0, p) + n + out.slice(p)
  })
  return out
}

const targets = fc.oneof(
  fc.string({ unit: 'binary', maxLength: 80 }),
  fc.tuple(fc.constantFrom('https:', 'HTTPS:', 'http:', 'javascript:', 'data:', 'file:', '//', '\\\\', '/\\', '/', '?', '#', ''), fc.string({ maxLength: 40 })).map(([a, b]) => a + b),
)

describe('safeLinkTarget properties', () => {
  it('lets through only links that stay https or on the page’s own origin, as a browser reads them', () => {
    fc.assert(
      fc.property(targets, (target) => {
        const safe = safeLinkTarget(target)
        if (safe === undefined) return
        let resolved: URL
        try {
          resolved = new URL(safe, PAGE)
        } catch {
          return // an unreadable relative link goes nowhere
        }
        if (resolved.protocol !== 'https:') throw new Error(`${JSON.stringify(target)} resolves to ${resolved.href}`)
        if (!/^https:/i.test(safe)) expect(resolved.origin).toBe(new URL(PAGE).origin)
        expect(safeLinkTarget(safe)).toBe(safe)
      }),
      { numRuns: 1000 },
    )
  })

  it('refuses every other scheme however it is spelt', () => {
    const scheme = fc.stringMatching(/^[a-zA-Z][a-zA-Z0-9+.-]{0,10}$/).filter((s) => s.toLowerCase() !== 'https')
    fc.assert(
      fc.property(
        scheme,
        fc.string({ maxLength: 30 }),
        fc.array(ignoredByBrowsers, { maxLength: 4 }),
        fc.array(fc.nat(), { minLength: 4, maxLength: 4 }),
        fc.constantFrom('', ' ', '\u0000', '\u001F '),
        (name, rest, noise, at, lead) => {
          expect(safeLinkTarget(lead + sprinkle(`${name}:${rest}`, noise, at))).toBeUndefined()
        },
      ),
      { numRuns: 500 },
    )
  })
})
