import { computed, type ComputedRef, type MaybeRefOrGetter, toValue } from 'vue'

let lastSuffix = 0

/** One unique suffix per instance; every id of the instance derives from it. */
export function nextInstanceSuffix(): number {
  lastSuffix += 1
  return lastSuffix
}

/**
 * The element id of an instance: `<prefix>-<n>`, unless the caller gave an
 * `id` of its own, which wins.
 */
export function useInstanceId(
  prefix: string,
  callerId?: MaybeRefOrGetter<string | undefined>,
): ComputedRef<string> {
  const own = `${prefix}-${nextInstanceSuffix()}`
  return computed(() => toValue(callerId) || own)
}
