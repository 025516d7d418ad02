// Leaving the Kelmar: the confirmation, the reset call (forced when the Kelmar
// cannot be reached) and the service restart that drops the old identity.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { deenrollDevice, toUiError, type JsonObject } from '@/ipc'
import { failureText } from '@/lib/failure'
import { useConnectionStore, useDaemonStore } from '@/stores'
import { useEnrollmentStore } from './enrollment'

export type DeenrollState = 'idle' | 'confirming' | 'working' | 'restarting' | 'error' | 'done'

export interface DeenrollResult extends JsonObject {
  service_stopping?: boolean
  server_revoked?: boolean
  server_detail?: string | null
  keychain_warning?: string | null
}

/** Said for a reset that timed out, in place of the bridge's words. */
export const RESET_TIMED_OUT = "This computer couldn't be reset just now. Try again in a moment."

export const RESTART_FAILED_AFTER_RESET =
  'This device was cleared, but the background service did not come back up. Start it from the Service panel.'

export const useDeenrollStore = defineStore('deenroll', () => {
  const state = ref<DeenrollState>('idle')
  const error = ref<string | null>(null)
  const result = ref<DeenrollResult | null>(null)
  const offerForce = ref(false)

  const busy = computed(() => state.value === 'working' || state.value === 'restarting')
  const serverUnreachable = computed(() => state.value === 'error' && offerForce.value)
  const orphanedOnKelmar = computed(() => state.value === 'done' && result.value?.server_revoked === false)

  function arm(): void {
    error.value = null
    offerForce.value = false
    state.value = 'confirming'
  }

  function cancel(): void {
    state.value = 'idle'
    error.value = null
    offerForce.value = false
  }

  function acknowledge(): void {
    state.value = 'idle'
    result.value = null
    error.value = null
    offerForce.value = false
  }

  /** `force` clears this computer even when the Kelmar cannot be told. */
  async function submit(force: boolean): Promise<boolean> {
    state.value = 'working'
    error.value = null
    offerForce.value = false
    let reply: DeenrollResult
    try {
      reply = (await deenrollDevice(force)) as DeenrollResult
    } catch (failure) {
      const normalized = toUiError(failure)
      error.value = failureText(normalized, { timedOut: RESET_TIMED_OUT })
      offerForce.value = normalized.code === 'deenroll_server_unreachable'
      state.value = 'error'
      return false
    }
    result.value = reply
    if (reply?.service_stopping === true) {
      state.value = 'restarting'
      const daemon = useDaemonStore()
      if (!(await daemon.start())) {
        error.value = daemon.lastError || RESTART_FAILED_AFTER_RESET
        state.value = 'error'
        return false
      }
    }
    await useConnectionStore().refreshStatus()
    useEnrollmentStore().reset()
    state.value = 'done'
    return true
  }

  return {
    state, error, result, offerForce, busy, serverUnreachable, orphanedOnKelmar,
    arm, cancel, acknowledge, submit,
  }
})
