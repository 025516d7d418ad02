// Which actions of a store are under way, by the settings they touch, so that
// one slow save disables only its own controls.
import { computed, shallowRef } from 'vue'
import { toUiError } from '@/ipc'

export function useBusy() {
  const running = shallowRef<readonly (readonly string[])[]>([])

  /** True while any action touching one of these keys runs. */
  function isBusy(...keys: string[]): boolean {
    return running.value.some((entry) => entry.some((key) => keys.includes(key)))
  }

  async function track<T>(keys: readonly string[], work: () => Promise<T>): Promise<T> {
    const entry = [...keys]
    running.value = [...running.value, entry]
    try {
      return await work()
    } finally {
      running.value = running.value.filter((other) => other !== entry)
    }
  }

  const any = computed(() => running.value.length > 0)
  return { running, isBusy, track, any }
}

/** The message a page shows for a failed command. */
export const failureMessage = (failure: unknown): string => toUiError(failure).message

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

export const numberOr = (value: unknown, fallback = 0): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback

export const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : [])
