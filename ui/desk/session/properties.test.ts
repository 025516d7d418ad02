// Whatever a machine sends, in whatever pieces, the session keeps its bounds
// and never throws. Bounded runs.
import fc from 'fast-check'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { encodeUtf8 } from '../bytes'
import { frameDeskMessage } from '../framer'
import { deskHarness, machine, solidPicture, uiDocument } from './harness'

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 })
})
afterEach(() => {
  vi.useRealTimers()
})

const id = fc.integer({ min: 0, max: 24 })
const kind = fc.constantFrom('tty', 'fb', 'ui')
const data = fc.oneof(fc.string({ maxLength: 40 }), fc.constant('\x1bcredrawn'), fc.constant('\x1b[=8;1u\x1b[?u'))
const message = fc.oneof(
  fc.constant(machine.capsQuestion),
  fc.integer({ min: 1, max: 4 }).map(machine.on),
  fc.constant(machine.off),
  fc.tuple(id, kind, fc.integer({ min: 1, max: 200 })).map(([i, k, n]) => machine.open(i, k, n, n, `w${i}`)),
  id.map(machine.close),
  id.map(machine.focus),
  fc.tuple(id, data).map(([i, d]) => machine.tty(i, d)),
  id.map((i) => machine.fb(i, 3, 2, solidPicture(3, 2))),
  fc.tuple(id, fc.nat(20)).map(([i, n]) => machine.fb(i, 3, 2, solidPicture(n % 7, 1))),
  id.map((i) => machine.ui(i, 1, uiDocument())),
  id.map((i) => machine.ui(i, 2, { v: 1, base: 1, rev: 2, ops: [{ o: 'title', t: 'x' }] })),
  fc.array(fc.record({ id, kind }), { maxLength: 20 }).map((windows) => machine.sync(windows)),
  fc.tuple(id, fc.boolean()).map(([i, on]) => machine.closing(i, on)),
  fc.tuple(id, fc.string({ maxLength: 20 })).map(([i, t]) => machine.notify(i, t || 'x')),
  fc.string({ maxLength: 30 }),
)

describe('a machine stream of any shape', () => {
  it('keeps at most 16 windows and 4 notices, a focus on a window that exists, and never throws', async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(message, { maxLength: 40 }), fc.array(fc.nat(4000), { maxLength: 6 }), async (messages, cuts) => {
        const h = deskHarness({ clipboard: { write: async () => {} } })
        const bytes = Uint8Array.from(messages.flatMap((m) => [...frameDeskMessage(encodeUtf8(m))]))
        const points = [...new Set(cuts.map((c) => c % (bytes.length + 1)))].sort((a, b) => a - b)
        let from = 0
        for (const point of [...points, bytes.length]) {
          h.session.receive(bytes.subarray(from, point))
          from = point
          h.session.openDesktop()
          h.session.key(0, Uint8Array.of(97))
          for (const win of Object.keys(h.session.state.windows).map(Number)) h.session.close(win)
        }
        await h.session.settled()
        vi.advanceTimersByTime(60_000)
        const windows = h.session.state.windows
        expect(Object.keys(windows).length).toBeLessThanOrEqual(16)
        expect(h.session.state.toasts.length).toBeLessThanOrEqual(4)
        if (h.session.state.focus !== null) expect(windows[h.session.state.focus]).toBeDefined()
        h.session.dispose()
        expect(vi.getTimerCount()).toBe(0)
      }),
      { numRuns: 150 },
    )
  })
})
