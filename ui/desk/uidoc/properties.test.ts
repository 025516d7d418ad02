import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import { applyUiPatch } from './patch'
import { readUiDocument, readUiPatch } from './read'
import { UiRuleError, type UiDocument } from './types'
import { validateUiDocument } from './validate'

const ids = fc.constantFrom('root', 'a', 'b', 'c', 'd', 'e', '__proto__', 'bad id')
const kinds = fc.constantFrom('col', 'row', 'text', 'button', 'list', 'card', 'image', 'constructor', 'X')
const props = fc.dictionary(
  fc.constantFrom('text', 'label', 'hidden', 'grow', 'alt', '__proto__', 'constructor', 'name', 'cols'),
  fc.oneof(fc.constant(null), fc.boolean(), fc.integer({ min: -2, max: 14 }), fc.string({ maxLength: 4 })),
  { maxKeys: 3 },
)
const { node } = fc.letrec((tie) => ({
  node: fc.record(
    { k: kinds, id: ids, p: props, c: fc.array(tie('node'), { maxLength: 3, depthIdentifier: 'n' }) },
    { requiredKeys: ['k', 'id'] },
  ),
}))
const op = fc.oneof(
  fc.record({ o: fc.constant('set'), id: ids, p: props }),
  fc.record({ o: fc.constant('replace'), id: ids, n: node }),
  fc.record({ o: fc.constant('insert'), parent: ids, at: fc.nat(5), n: node }),
  fc.record({ o: fc.constant('remove'), id: ids }),
  fc.record({ o: fc.constant('move'), id: ids, parent: ids, at: fc.nat(5) }),
  fc.record({ o: fc.constant('title'), t: fc.string({ maxLength: 4 }) }),
  fc.record({ o: fc.constant('focus'), id: ids }),
)

const readOrNull = <T>(read: () => T): T | null => {
  try {
    return read()
  } catch (error) {
    if (error instanceof UiRuleError) return null
    throw error
  }
}

describe('documents and patches, whatever the app sends', () => {
  it('reading and validating never throw anything but a rule error', () => {
    fc.assert(
      fc.property(fc.jsonValue({ maxDepth: 5 }), (value) => {
        const doc = readOrNull(() => readUiDocument(value as never))
        if (doc) validateUiDocument(doc)
        readOrNull(() => readUiPatch(value as never))
      }),
      { numRuns: 300 },
    )
  })

  it('applying a patch never throws, and what it gives is always valid', () => {
    let applied = 0
    const start: UiDocument = readUiDocument({ v: 1, rev: 1, root: { k: 'col', id: 'root', c: [{ k: 'text', id: 'a' }] } })
    fc.assert(
      fc.property(fc.array(fc.array(op, { maxLength: 4 }), { maxLength: 4 }), (patches) => {
        let doc = start
        for (const ops of patches) {
          const patch = readOrNull(() => readUiPatch(JSON.parse(JSON.stringify({ v: 1, base: doc.rev, rev: doc.rev + 1, ops }))))
          if (!patch) continue
          const result = applyUiPatch(doc, patch)
          if (!result.ok) continue
          applied++
          expect(validateUiDocument(result.value).ok).toBe(true)
          expect(Object.getPrototypeOf(result.value.root.p)).toBeNull()
          doc = result.value
        }
        expect(({} as Record<string, unknown>).text).toBeUndefined()
      }),
      { numRuns: 300 },
    )
    // The generator must reach the applying path, not only the refusals.
    expect(applied).toBeGreaterThan(50)
  })
})
