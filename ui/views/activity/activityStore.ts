// The newest audit records and the last check of the audit chain.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { recentAudit, verifyAudit } from '@/ipc'
import { useAction } from '@/stores/action'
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
  // Plain records, replaced whole on every load: the page filters, counts and
  // sorts thousands of them per change, which reactive wrappers made a proxy
  // read per field.
  const records = shallowRef<AuditRecord[]>([])
  const lastLimit = ref(FIRST_LIMIT)
  const verifyResult = ref<AuditVerification | null>(null)
  const load = useAction({ timedOut: ACTIVITY_TEXT.loadTimedOut })
  const verify = useAction({ timedOut: ACTIVITY_TEXT.verifyTimedOut })

  async function loadRecent(limit: number = lastLimit.value): Promise<void> {
    lastLimit.value = limit
    await load.run(async () => {
      records.value = (await recentAudit(limit)) as unknown as AuditRecord[]
    })
  }

  async function verifyChain(): Promise<void> {
    await verify.run(async () => {
      verifyResult.value = await verifyAudit()
    })
  }

  // A burst of finished requests costs one reload under way and one after it,
  // each with the limit in force when it starts.
  const reloadOnEvent = coalescedReload(() => loadRecent(lastLimit.value))

  /** Any finished request may have added a record. */
  function onInvocationFinished(): void {
    void reloadOnEvent()
  }

  return {
    records, loading: load.busy, error: load.error, lastLimit, verifying: verify.busy, verifyResult, verifyError: verify.error,
    loadRecent, verifyChain, onInvocationFinished,
  }
})
