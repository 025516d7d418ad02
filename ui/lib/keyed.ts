// Keys chosen by the service, a plug-in or a machine (ids, names, words) must
// never reach an object's prototype: "constructor" or "__proto__" is a key
// like any other. Stores keep such keys in Maps, replaced on every change so
// a view that read the old one updates; fixed word tables are read through
// `ownValue`.

/** The table's own value under `key`, or undefined: inherited members never answer. */
export function ownValue<T>(table: Readonly<Record<string, T>>, key: unknown): T | undefined {
  return typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined
}

/** A copy of `map` with `key` set to `value`. */
export function withEntry<K, V>(map: ReadonlyMap<K, V>, key: K, value: V): Map<K, V> {
  const next = new Map(map)
  next.set(key, value)
  return next
}

/** A copy of `map` without `key`. */
export function withoutEntry<K, V>(map: ReadonlyMap<K, V>, key: K): Map<K, V> {
  const next = new Map(map)
  next.delete(key)
  return next
}

/** `listed`, with the entries under `keys` as they are in `current`: there with its value, or not there. */
export function withEntriesOf<K, V>(listed: Map<K, V>, current: ReadonlyMap<K, V>, keys: readonly K[]): Map<K, V> {
  if (keys.length === 0) return listed
  const next = new Map(listed)
  for (const key of keys) {
    const value = current.get(key)
    if (value === undefined && !current.has(key)) next.delete(key)
    else next.set(key, value as V)
  }
  return next
}

/** Equal as JSON data: the same primitives, arrays and plain objects' own members. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false
    return a.every((item, index) => sameJson(item, b[index]))
  }
  const left = a as Record<string, unknown>
  const right = b as Record<string, unknown>
  const keys = Object.keys(left)
  return keys.length === Object.keys(right).length && keys.every((key) => Object.hasOwn(right, key) && sameJson(left[key], right[key]))
}

/**
 * The entries as a map (a later entry of a key replaces an earlier one, as in
 * `new Map`), keeping each record of `previous` that equals its new one, and
 * `previous` itself when nothing changed: a reload that brings the same
 * records leaves the views drawn from them as they are.
 */
export function keptWhereSame<K, V>(previous: Map<K, V>, entries: Iterable<readonly [K, V]>): Map<K, V> {
  const next = new Map<K, V>()
  for (const [key, value] of entries) {
    const old = previous.get(key)
    next.set(key, old !== undefined && sameJson(old, value) ? old : value)
  }
  if (next.size !== previous.size) return next
  const before = previous.entries()
  for (const [key, value] of next) {
    const [oldKey, oldValue] = before.next().value as [K, V]
    if (key !== oldKey || value !== oldValue) return next
  }
  return previous
}

/**
 * Brings `held`, a store's reactive copy of an earlier reply, to equal `next`
 * (JSON data) by writing only the members that differ, so that whatever read
 * an unchanged member hears of no change: a reply or an event that moves one
 * figure redraws that figure alone. Returns what to hold: `held` itself, or
 * `next` where the two differ in kind (record, list, value) or a list in
 * length.
 */
export function mergeInto(held: unknown, next: unknown): unknown {
  if (held === next) return held
  if (Array.isArray(held) && Array.isArray(next)) {
    if (held.length !== next.length) return next
    next.forEach((item, index) => {
      const merged = mergeInto(held[index], item)
      if (held[index] !== merged) held[index] = merged
    })
    return held
  }
  // A member named like the prototype could only be written as one: hold the new record whole.
  if (isPlainRecord(held) && isPlainRecord(next) && !Object.hasOwn(next, '__proto__')) {
    for (const key of Object.keys(held)) if (!Object.hasOwn(next, key)) delete held[key]
    for (const key of Object.keys(next)) {
      const merged = mergeInto(held[key], next[key])
      if (!Object.hasOwn(held, key) || held[key] !== merged) held[key] = merged
    }
    return held
  }
  return next
}

const isPlainRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

/**
 * `fresh`, each item that equals the item of its key (`keyOf`) in `previous`
 * replaced by that item, or `previous` itself when that leaves every item as
 * it was: a reload that brings records already held, in their places or
 * moved, keeps them, so whatever is drawn from them stays as drawn.
 */
export function keptItemsWhereSame<T>(previous: T[], fresh: T[], keyOf: (item: T) => unknown): T[] {
  const held = new Map<unknown, T>()
  for (const item of previous) held.set(keyOf(item), item)
  let unchanged = fresh.length === previous.length
  const next = fresh.map((item, position) => {
    const old = held.get(keyOf(item))
    const kept = old !== undefined && sameJson(old, item) ? old : item
    if (kept !== previous[position]) unchanged = false
    return kept
  })
  return unchanged ? previous : next
}
