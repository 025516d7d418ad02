import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { PENDING_LIMIT, textKey, useQueueState } from './queue'

type Request = { id: string }

// Keys that a plain object would take for its own members.
const KEYS = ['a', 'b', 'c', 'd', 'e', 'f', '__proto__', 'constructor', 'toString', 'hasOwnProperty']

type Op =
  | { kind: 'request'; key: string }
  | { kind: 'resolved'; key: string }
  | { kind: 'answered'; key: string }

const op: fc.Arbitrary<Op> = fc.oneof(
  { weight: 6, arbitrary: fc.constantFrom(...KEYS).map((key) => ({ kind: 'request' as const, key })) },
  { weight: 1, arbitrary: fc.constantFrom(...KEYS).map((key) => ({ kind: 'resolved' as const, key })) },
  { weight: 1, arbitrary: fc.constantFrom(...KEYS).map((key) => ({ kind: 'answered' as const, key })) },
)

/** The program's pending list: every arrival kept (or a repeat ignored), the oldest dropped past the limit. */
function programList(limit: number, keepsRepeats: boolean) {
  let entries: string[] = []
  return {
    get entries() {
      return entries
    },
    apply(o: Op) {
      if (o.kind === 'request') {
        if (!keepsRepeats && entries.includes(o.key)) return
        entries.push(o.key)
        if (entries.length > limit) entries = entries.slice(entries.length - limit)
      } else if (o.kind === 'resolved') {
        entries = entries.filter((key) => key !== o.key)
      }
      // An answer leaves the program's list alone until the service resolves it.
    },
  }
}

function queueUnderTest(limit: number, keepsRepeats: boolean) {
  const state = useQueueState<Request>({
    keyOf: textKey('id'),
    deadlineOf: (_request, at) => at + 1000,
    programKeepsRepeats: keepsRepeats,
    limit,
  })
  return {
    state,
    apply(o: Op) {
      if (o.kind === 'request') state.enqueue({ id: o.key })
      else if (o.kind === 'resolved') state.remove(o.key)
      else state.hide(o.key)
    },
    keys: () => state.queue.value.map((entry) => entry.request.id),
  }
}

describe('a request queue against the program list it follows', () => {
  it.each([
    ['keeps repeats (approvals, host actions, key-holder prompts)', true],
    ['ignores repeats (sign-ins)', false],
  ])('never exceeds the bound, never doubles a key and never shows what the program dropped; %s', (_, keepsRepeats) => {
    fc.assert(
      fc.property(fc.integer({ min: 1, max: 6 }), fc.array(op, { maxLength: 80 }), (limit, ops) => {
        const program = programList(limit, keepsRepeats)
        const page = queueUnderTest(limit, keepsRepeats)
        let answeredAny = false
        for (const o of ops) {
          program.apply(o)
          page.apply(o)
          answeredAny ||= o.kind === 'answered'
          const shown = page.keys()
          expect(shown.length).toBeLessThanOrEqual(limit)
          expect(page.state.pendingCount.value).toBe(shown.length)
          expect(new Set(shown).size).toBe(shown.length)
          const held = new Set(program.entries)
          for (const key of shown) expect(held.has(key)).toBe(true)
          // Until something is answered here, the page shows exactly what the program holds.
          if (!answeredAny) expect(new Set(shown)).toEqual(held)
          for (const key of shown) expect(page.state.find(key)?.request.id).toBe(key)
        }
      }),
      { numRuns: 300 },
    )
  })
})

describe('requests handed on together', () => {
  it('leave the queue as the same requests one by one would, resolved ones between the runs included', () => {
    const run = fc.record({ keys: fc.array(fc.constantFrom(...KEYS), { maxLength: 12 }), resolved: fc.option(fc.constantFrom(...KEYS)) })
    fc.assert(
      fc.property(fc.boolean(), fc.integer({ min: 1, max: 6 }), fc.array(run, { maxLength: 8 }), (keepsRepeats, limit, runs) => {
        const single = queueUnderTest(limit, keepsRepeats)
        const together = queueUnderTest(limit, keepsRepeats)
        for (const { keys, resolved } of runs) {
          for (const key of keys) single.apply({ kind: 'request', key })
          together.state.enqueueAll(keys.map((id) => ({ id })))
          if (resolved !== null) {
            single.apply({ kind: 'resolved', key: resolved })
            together.apply({ kind: 'resolved', key: resolved })
          }
          expect(together.keys()).toEqual(single.keys())
        }
      }),
      { numRuns: 300 },
    )
  })
})

describe('the bound', () => {
  it("is the program's own bound on its pending lists", () => {
    const relay = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../../src/socket/relay.hpp'), 'utf8')
    const native = /kMaxPendingRequests\s*=\s*(\d+)/.exec(relay)
    expect(Number(native?.[1])).toBe(PENDING_LIMIT)
  })
})
