import { onUnmounted } from 'vue'
import type { Unlisten } from '@/ipc'

/** Removes every listener when the calling component goes away, once each has been set up. */
export function unlistenOnUnmount(handles: Promise<Unlisten>[]): void {
  onUnmounted(async () => {
    for (const outcome of await Promise.allSettled(handles)) {
      if (outcome.status === 'fulfilled' && typeof outcome.value === 'function') outcome.value()
    }
  })
}
