// Requests from the user's account to this computer.
import { defineStore } from 'pinia'
import { respondHostAction, type HostActionRequest } from '@/ipc'
import { DEFAULT_TIMEOUT_MS, numberIn, textKey, useQueueState } from './queue'

export type HostActionResponse = 'accept' | 'decline'

const hostActionDeadline = (request: HostActionRequest, receivedAtMs: number) =>
  receivedAtMs + ((numberIn(request, 'prompt_timeout_seconds') ?? 0) * 1000 || DEFAULT_TIMEOUT_MS)

export const useHostActionsStore = defineStore('hostActions', () => {
  const state = useQueueState<HostActionRequest>({
    keyOf: textKey('request_id'),
    deadlineOf: hostActionDeadline,
    programKeepsRepeats: true,
  })

  async function respond(requestId: string, response: HostActionResponse): Promise<void> {
    // One the service resolved meanwhile is not answered.
    const entry = state.find(requestId)
    if (!entry) return
    const action = typeof entry.request.action === 'string' ? entry.request.action : ''
    await state.answer(requestId, () => respondHostAction(requestId, response, action))
  }

  const { queue, responding, error, current, pendingCount, enqueue, enqueueAll, enqueueListed, isExpired, clear } = state
  return {
    queue, responding, error, current, pendingCount,
    enqueue, enqueueAll, enqueueListed, dismiss: state.remove, isExpired, respond, clear,
  }
})
