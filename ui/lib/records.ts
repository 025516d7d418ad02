// Readers of records that came from outside (the service's replies and events,
// a plug-in, a machine): each answers with a plain default for a value of
// another shape, so a malformed reply reads as an empty one.

/** A JSON object: not null, not an array. */
export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

export const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : [])

export function textOr<F>(value: unknown, fallback: F): string | F {
  return typeof value === 'string' ? value : fallback
}

/** The text, or '' for any other value. */
export const text = (value: unknown): string => textOr(value, '')

export const numberOr = (value: unknown, fallback = 0): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback

/**
 * An object with no prototype, for records keyed by words chosen outside: a
 * key like `__proto__` or `toString` is just a key.
 */
export function bareRecord<T>(): Record<string, T> {
  return Object.create(null) as Record<string, T>
}
