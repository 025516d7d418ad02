// The newest audit records and the last check of the audit chain.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { recentAudit, verifyAudit } from '@/ipc'
import { pageFailure } from '@/lib/failure'
import { coalescedReload } from '@/stores/reload'

// A type rather than an interface, so that the table takes it as a row.
export type AuditRecord = {
  seq: number
  recorded_at_unix: number
  capability: string
  prompted_user: boolean
  outcome: string
  reason_code: string
}

export interface AuditVerification {
  chain_intact: boolean
  verified_count: number | null
  detail: string | null
}

export const ACTIVITY_TEXT = {
  loadTimedOut: "This computer couldn't list the requests just now.",
  verifyTimedOut: "This computer couldn't check the chain just now. Try again in a moment.",
} as const

export const FIRST_LIMIT = 100
export const LIMIT_STEP = 100

export const useActivityStore = defineStore('activity', () => {
  const records = ref<AuditRecord[]>([])
  const loading = ref(false)
  const error = ref<string | null>(null)
  const lastLimit = ref(FIRST_LIMIT)
  const verifying = ref(false)
  const verifyResult = ref<AuditVerification | null>(null)
  const verifyError = ref<string | null>(null)

  async function loadRecent(limit: number = lastLimit.value): Promise<void> {
    lastLimit.value = limit
    loading.value = true
    error.value = null
    try {
      records.value = (await recentAudit(limit)) as unknown as AuditRecord[]
    } catch (failure) {
      error.value = pageFailure(failure, ACTIVITY_TEXT.loadTimedOut)
    } finally {
      loading.value = false
    }
  }

  async function verifyChain(): Promise<void> {
    verifying.value = true
    verifyError.value = null
    try {
      verifyResult.value = await verifyAudit()
    } catch (failure) {
      verifyError.value = pageFailure(failure, ACTIVITY_TEXT.verifyTimedOut)
    } finally {
      verifying.value = false
    }
  }

  // A burst of finished requests costs one reload under way and one after it,
  // each with the limit in force when it starts.
  const reloadOnEvent = coalescedReload(() => loadRecent(lastLimit.value))

  /** Any finished request may have added a record. */
  function onInvocationFinished(): void {
    void reloadOnEvent()
  }

  return {
    records, loading, error, lastLimit, verifying, verifyResult, verifyError,
    loadRecent, verifyChain, onInvocationFinished,
  }
})
