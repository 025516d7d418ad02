// The newest audit records and the last check of the audit chain.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { recentAudit, verifyAudit } from '@/ipc'
import { keptItemsWhereSame } from '@/lib/keyed'
import { answerOrder, useAction, type RunPlace } from '@/stores/action'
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
// A busy agent finishes many requests a second: its events reload the records
// at most once per this many ms while they keep coming. Each reload that brings
// a new record redraws every row below it, so twice a second was most of what
// the page cost under such an agent; a lone event still reloads at once.
export const EVENT_RELOAD_SPACING_MS = 1000

// A malformed reply may hold something other than a record.
const seqOf = (record: AuditRecord | null): unknown => record?.seq

export const useActivityStore = defineStore('activity', () => {
  // Plain records, replaced whole by a load that changes them: the page
  // filters, counts and sorts thousands of them per change, which reactive
  // wrappers made a proxy read per field.
  const records = shallowRef<AuditRecord[]>([])
  /** The records have come from the service: until then, none listed means none known. */
  const listed = ref(false)
  const lastLimit = ref(FIRST_LIMIT)
  const verifyResult = ref<AuditVerification | null>(null)
  // Loads and the reloads for events land in the order they were asked for:
  // a slow one never replaces the records a later one brought.
  const order = answerOrder()
  const load = useAction({ timedOut: ACTIVITY_TEXT.loadTimedOut, newestWins: true, order })
  // Reloads for events run unseen: no busy flag to redraw the page with, and
  // a failure shown stays until one succeeds rather than blinking per event.
  const refresh = useAction({ timedOut: ACTIVITY_TEXT.loadTimedOut, error: load.error, keepsError: true, newestWins: true, order })
  const verify = useAction({ timedOut: ACTIVITY_TEXT.verifyTimedOut })

  /**
   * Records equal to those held keep their array, and a record equal to a held
   * one of its `seq` stays that object, so nothing drawn from it redraws.
   */
  async function fetchRecords(limit: number, { land }: RunPlace): Promise<void> {
    const fresh = (await recentAudit(limit)) as unknown as AuditRecord[]
    land(() => {
      records.value = keptItemsWhereSame(records.value, fresh, seqOf)
      listed.value = true
    })
  }

  async function loadRecent(limit: number = lastLimit.value): Promise<void> {
    lastLimit.value = limit
    await load.run((place) => fetchRecords(limit, place))
  }

  async function verifyChain(): Promise<void> {
    await verify.run(async () => {
      verifyResult.value = await verifyAudit()
    })
  }

  // A burst of finished requests costs one reload under way and one after it,
  // each with the limit in force when it starts.
  const reloadOnEvent = coalescedReload(() => refresh.run((place) => fetchRecords(lastLimit.value, place)), {
    spacing: EVENT_RELOAD_SPACING_MS,
  })

  /** Any finished request may have added a record. */
  function onInvocationFinished(): void {
    void reloadOnEvent()
  }

  return {
    records, listed, loading: load.busy, error: load.error, lastLimit, verifying: verify.busy, verifyResult, verifyError: verify.error,
    loadRecent, verifyChain, onInvocationFinished,
  }
})
