import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import { computed, reactive, toRaw } from 'vue'
import { keptItemsWhereSame, keptWhereSame, mergeInto, sameJson } from './keyed'

describe('sameJson', () => {
  it.each([
    ['equal nested records', { a: 1, b: [1, { c: 'x' }], d: null }, { b: [1, { c: 'x' }], a: 1, d: null }, true],
    ['a changed leaf', { a: [1, 2] }, { a: [1, 3] }, false],
    ['a member more', { a: 1 }, { a: 1, b: undefined }, false],
    ['an array and an object with its indexes', [1], { 0: 1 }, false],
    ['null and an empty object', null, {}, false],
    ['a number and its text', 1, '1', false],
    ['an inherited member is not a member', { toString: 1 }, {}, false],
  ])('%s', (_, a, b, same) => {
    expect(sameJson(a, b)).toBe(same)
    expect(sameJson(b, a)).toBe(same)
  })
})

describe('keptWhereSame', () => {
  const record = (name: string, mode: string) => ({ name, mode, paths: { roots: ['/a'] } })
  const previous = new Map([
    ['a', record('a', 'ask')],
    ['b', record('b', 'deny')],
  ])

  type Entries = [string, ReturnType<typeof record>][]
  it.each([
    ['every record the same', [['a', record('a', 'ask')], ['b', record('b', 'deny')]], [], true],
    ['a key given twice, the later one the same', [['a', record('a', 'deny')], ['b', record('b', 'deny')], ['a', record('a', 'ask')]], [], true],
    ['a changed record', [['a', record('a', 'allow')], ['b', record('b', 'deny')]], ['a'], false],
    ['a record gone', [['b', record('b', 'deny')]], [], false],
    ['a new record', [['a', record('a', 'ask')], ['b', record('b', 'deny')], ['c', record('c', 'ask')]], ['c'], false],
    ['another order', [['b', record('b', 'deny')], ['a', record('a', 'ask')]], [], false],
  ] as [string, Entries, string[], boolean][])('with %s: the entries as a map, unchanged records kept', (_, entries, replaced, samePrevious) => {
    const next = keptWhereSame(previous, entries)
    expect([...next]).toEqual([...new Map(entries)])
    for (const [key, value] of next) expect(value === previous.get(key), key).toBe(!replaced.includes(key) && previous.has(key))
    expect(next === previous).toBe(samePrevious)
  })
})

describe('mergeInto', () => {
  const reply = () => ({
    config: { enabled: true, quota: 64 },
    services: [{ id: 'a', requests: 3 }, { id: 'b', requests: 0 }],
    used: 10,
    channel: 'open',
  })

  it('writes only what changed: a reader of an unchanged member hears nothing, and the held records stay the same objects', () => {
    const held = reactive(reply())
    const reads = { config: 0, used: 0, service: 0 }
    const config = computed(() => (reads.config++, held.config.quota))
    const used = computed(() => (reads.used++, held.used))
    const second = computed(() => (reads.service++, held.services[1].requests))
    ;[config, used, second].forEach((figure) => figure.value)
    const services = toRaw(held.services)

    const next = { ...reply(), used: 11 }
    expect(mergeInto(held, next)).toBe(held)
    ;[config, used, second].forEach((figure) => figure.value)
    expect(reads).toEqual({ config: 1, used: 2, service: 1 })
    expect(toRaw(held.services)).toBe(services)
    expect(sameJson(toRaw(held), next)).toBe(true)
  })

  it.each([
    ['a member gone', { a: 1, b: 2 }, { a: 1 }],
    ['a member added', { a: 1 }, { a: 1, b: { c: [1] } }],
    ['a list grown', { list: [1, 2] }, { list: [1, 2, 3] }],
    ['a record become a list', { a: { b: 1 } }, { a: [1] }],
    ['a value become null', { a: 1 }, { a: null }],
    ['a member named like the prototype', { a: 1 }, JSON.parse('{"a":1,"__proto__":{"polluted":true}}')],
  ])('with %s: holds what the reply says', (_, before, after) => {
    const held = reactive(structuredClone(before))
    const merged = mergeInto(held, after)
    expect(sameJson(toRaw(merged), after)).toBe(true)
    expect(Object.getPrototypeOf(toRaw(merged))).toBe(Object.prototype)
  })

  const json = fc.jsonValue({ maxDepth: 4 })
  it('leaves any reply equal to the next one, whatever the two hold', () => {
    fc.assert(
      fc.property(json, json, (before, after) => {
        const held: unknown = typeof before === 'object' && before !== null ? reactive(structuredClone(before) as object) : before
        return sameJson(toRaw(mergeInto(held, after)), after)
      }),
      { numRuns: 300 },
    )
  })
})

describe('keptItemsWhereSame', () => {
  const record = (seq: number, outcome = 'ok') => ({ seq, outcome, paths: ['/a'] })
  const previous = [record(3), record(2), record(1)]
  const seqOf = (item: { seq: number }) => item.seq

  it.each([
    ['the same records, parsed anew', [record(3), record(2), record(1)], [3, 2, 1], true],
    ['one new on top, the last gone', [record(4), record(3), record(2)], [3, 2], false],
    ['a changed record', [record(3), record(2, 'denied'), record(1)], [3, 1], false],
    ['another order', [record(1), record(2), record(3)], [1, 2, 3], false],
    ['fewer records', [record(3), record(2)], [3, 2], false],
    ['none', [], [], false],
  ])('with %s: the fresh records in their order, those equal to one held kept', (_, fresh, kept, samePrevious) => {
    const next = keptItemsWhereSame(previous, fresh, seqOf)
    expect(next).toEqual(fresh)
    expect(next.filter((item) => previous.includes(item)).map(seqOf)).toEqual(kept)
    expect(next === previous).toBe(samePrevious)
  })
})
