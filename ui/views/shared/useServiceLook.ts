import { onMounted, watch } from 'vue'
import { useConnectionStore, useDaemonStore } from '@/stores'

/**
 * Keeps what a card says about the service current while it is shown: the
 * daemon store's look may date from before the service went away or came
 * back, so look again when shown and whenever the bridge moves, and nobody
 * has to press anything. An action under way looks for itself.
 */
export function useServiceLook(): void {
  const daemon = useDaemonStore()
  const connection = useConnectionStore()
  function look() {
    if (!daemon.busy) void daemon.refresh()
  }
  onMounted(look)
  watch(() => [connection.bridgeState, connection.bridgeDetail], look)
}
