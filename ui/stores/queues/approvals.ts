// Capability approvals waiting for the user.
import { defineStore } from 'pinia'
import { respondApproval, type ApprovalRequest } from '@/ipc'
import { DEFAULT_TIMEOUT_MS, numberIn, textKey, useQueueState } from './queue'

export type ApprovalDecision = 'approve' | 'approve_session' | 'deny'

// Only a missing time-out takes the default: 0 means the request is already out of time.
const approvalDeadline = (request: ApprovalRequest, receivedAtMs: number) => {
  const seconds = numberIn(request, 'prompt_timeout_seconds')
  return receivedAtMs + (seconds === undefined ? DEFAULT_TIMEOUT_MS : seconds * 1000)
}

export const useApprovalsStore = defineStore('approvals', () => {
  const state = useQueueState<ApprovalRequest>({
    keyOf: textKey('invocation_id'),
    deadlineOf: approvalDeadline,
    programKeepsRepeats: true,
  })

  async function respond(invocationId: string, decision: ApprovalDecision): Promise<void> {
    // One the service settled meanwhile is not answered.
    if (!state.find(invocationId)) return
    await state.answer(invocationId, () => respondApproval(invocationId, decision))
  }

  const { queue, responding, error, current, pendingCount, enqueue, enqueueAll, enqueueListed, isExpired, clear } = state
  return {
    queue, responding, error, current, pendingCount,
    enqueue, enqueueAll, enqueueListed, dismiss: state.remove, isExpired, respond, clear,
  }
})
