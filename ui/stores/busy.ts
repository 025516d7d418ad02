// Which actions of a store are under way, by the settings they touch, so that
// one slow save disables only its own controls.
import { computed, shallowRef } from 'vue'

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
