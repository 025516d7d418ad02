// Programs asking to use a key kept for them.
import { defineStore } from 'pinia'
import { respondKeeper, type KeeperRequest } from '@/ipc'
import { DEFAULT_TIMEOUT_MS, numberIn, textKey, useQueueState } from './queue'

export type KeeperAnswer = 'allow_once' | 'allow_30_days' | 'decline' | 'stop_asking'

const keeperDeadline = (request: KeeperRequest, receivedAtMs: number) =>
  receivedAtMs + ((numberIn(request, 'timeout_seconds') ?? 0) * 1000 || DEFAULT_TIMEOUT_MS)

export const useKeeperPromptsStore = defineStore('keeperPrompts', () => {
  const state = useQueueState<KeeperRequest>({
    keyOf: textKey('id'),
    deadlineOf: keeperDeadline,
    programKeepsRepeats: true,
  })

  async function respond(id: string, answer: KeeperAnswer): Promise<void> {
    if (!state.find(id)) return
    await state.answer(id, () => respondKeeper(id, answer))
  }

  const { queue, responding, error, current, pendingCount, enqueue, enqueueAll, enqueueListed, isExpired, clear } = state
  return {
    queue, responding, error, current, pendingCount,
    enqueue, enqueueAll, enqueueListed, dismiss: state.remove, isExpired, respond, clear,
  }
})
