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
