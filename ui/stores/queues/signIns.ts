// Browser sign-ins waiting for the user to confirm them. An answered sign-in
// stays for a moment to show how it went.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { closeApprovalWindow, respondSignIn, type SignInRequestPayload } from '@/ipc'
import { failureMessage, numberIn, textKey, useQueueState } from './queue'

/** How long the outcome of an answer stays on screen. */
export const OUTCOME_SHOWN_MS = 4000

// `expires_in_ms` is what was left when the native side handed it over.
const signInDeadline = (request: SignInRequestPayload, receivedAtMs: number) => {
  const left = numberIn(request, 'expires_in_ms') ?? 0
  return left > 0 ? receivedAtMs + left : null
}

export const useSignInsStore = defineStore('signIns', () => {
  const state = useQueueState<SignInRequestPayload>(textKey('sign_in_id'), signInDeadline)
  const { responding, error } = state
  const outcomes = ref<Record<string, string>>({})
  const outcomeTimers = new Map<string, ReturnType<typeof setTimeout>>()

  const busy = (signInId: string) => responding.value[signInId] === true || signInId in outcomes.value

  function removeAnswered(signInId: string): void {
    outcomeTimers.delete(signInId)
    state.remove(signInId)
    delete outcomes.value[signInId]
    if (state.pendingCount.value === 0) closeApprovalWindow().catch(() => {})
  }

  async function respond(signInId: string, approve: boolean, chosenNumber: number | null): Promise<void> {
    if (!state.find(signInId) || busy(signInId)) return
    responding.value[signInId] = true
    error.value = null
    let reply: unknown
    try {
      reply = await respondSignIn(signInId, approve, approve ? chosenNumber : null)
    } catch (failure) {
      error.value = failureMessage(failure)
      delete responding.value[signInId]
      throw failure
    }
    const outcome = (reply as { outcome?: unknown } | null)?.outcome
    outcomes.value[signInId] = typeof outcome === 'string' ? outcome : ''
    delete responding.value[signInId]
    outcomeTimers.set(signInId, setTimeout(() => removeAnswered(signInId), OUTCOME_SHOWN_MS))
  }

  /** Takes a sign-in away, unless it is being answered here or shows its outcome. */
  function leave(signInId: string): void {
    if (!busy(signInId)) state.remove(signInId)
  }

  function clear(): void {
    for (const timer of outcomeTimers.values()) clearTimeout(timer)
    outcomeTimers.clear()
    state.clear()
    outcomes.value = {}
  }

  const { queue, current, pendingCount, enqueue } = state
  return {
    queue, responding, error, outcomes, current, pendingCount,
    enqueue, resolved: leave, expire: leave, respond, clear,
  }
})
