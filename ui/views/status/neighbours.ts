// The stores of other features that this page reads: waiting approvals,
// capability grants and recent activity. Until the grants and activity stores
// are in this build, stand-ins give what a missing store means to the page: no
// capabilities ("—") and no records.
import { reactive } from 'vue'
import { useApprovalsStore } from '@/stores/queues'

export interface CapabilityEntry {
  name: string
}

export interface ActivityRecord {
  id?: string | number
  recorded_at_unix?: number
  capability?: string
  outcome?: string
}

export interface ApprovalsReader {
  pendingCount: number
}
export interface GrantsReader {
  capabilityList: CapabilityEntry[]
  grantFor(name: string): { mode: string }
  loadAll(): Promise<void>
}
export interface ActivityReader {
  records: ActivityRecord[]
  loadRecent(limit?: number): Promise<void>
}

export function useApprovalsReader(): ApprovalsReader {
  return useApprovalsStore()
}

export function useGrantsReader(): GrantsReader {
  return reactive({
    capabilityList: [] as CapabilityEntry[],
    grantFor: () => ({ mode: 'deny' }),
    loadAll: async () => {},
  })
}

export function useActivityReader(): ActivityReader {
  return reactive({ records: [] as ActivityRecord[], loadRecent: async () => {} })
}
