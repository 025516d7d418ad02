// Browser sign-ins waiting for the user to confirm them. An answered sign-in
// stays for a moment to show how it went.
import { defineStore } from 'pinia'
import { closeApprovalWindow, respondSignIn, type SignInRequestPayload } from '@/ipc'
import { failureText } from '@/lib/failure'
import { numberIn, textKey, useKeyedMarks, useQueueState } from './queue'

/** How long the outcome of an answer stays on screen. */
export const OUTCOME_SHOWN_MS = 4000

// `expires_in_ms` is what was left when the native side handed it over.
const signInDeadline = (request: SignInRequestPayload, receivedAtMs: number) => {
  const left = numberIn(request, 'expires_in_ms') ?? 0
  return left > 0 ? receivedAtMs + left : null
}

export const useSignInsStore = defineStore('signIns', () => {
  // The program keeps one entry per sign-in and ignores a repeat.
  const state = useQueueState<SignInRequestPayload>({
    keyOf: textKey('sign_in_id'),
    deadlineOf: signInDeadline,
    programKeepsRepeats: false,
  })
  const { responding, inFlight, error } = state
  const shownOutcomes = useKeyedMarks<string>()
  const outcomes = shownOutcomes.marks
  const outcomeTimers = new Map<string, ReturnType<typeof setTimeout>>()

  const busy = (signInId: string) => inFlight.has(signInId) || shownOutcomes.has(signInId)

  function removeAnswered(signInId: string): void {
    outcomeTimers.delete(signInId)
    state.hide(signInId)
    shownOutcomes.unset(signInId)
    if (state.pendingCount.value === 0) closeApprovalWindow().catch(() => {})
  }

  async function respond(signInId: string, approve: boolean, chosenNumber: number | null): Promise<void> {
    if (!state.find(signInId) || busy(signInId)) return
    inFlight.set(signInId, true)
    error.value = null
    let reply: unknown
    try {
      reply = await respondSignIn(signInId, approve, approve ? chosenNumber : null)
    } catch (failure) {
      error.value = failureText(failure)
      inFlight.unset(signInId)
      throw failure
    }
    const outcome = (reply as { outcome?: unknown } | null)?.outcome
    shownOutcomes.set(signInId, typeof outcome === 'string' ? outcome : '')
    inFlight.unset(signInId)
    outcomeTimers.set(signInId, setTimeout(() => removeAnswered(signInId), OUTCOME_SHOWN_MS))
  }

  /** The program let go of a sign-in: it goes, unless it is being answered here or shows its outcome. */
  function resolved(signInId: string): void {
    if (busy(signInId)) state.forgetOnly(signInId)
    else state.remove(signInId)
  }

  /** Its time ran out here; the program holds it until it prunes it. */
  function expire(signInId: string): void {
    if (!busy(signInId)) state.hide(signInId)
  }

  function clear(): void {
    for (const timer of outcomeTimers.values()) clearTimeout(timer)
    outcomeTimers.clear()
    state.clear()
    shownOutcomes.clear()
  }

  const { queue, current, pendingCount, enqueue, enqueueAll, enqueueListed } = state
  return {
    queue, responding, error, outcomes, current, pendingCount,
    enqueue, enqueueAll, enqueueListed, resolved, expire, respond, clear,
  }
})
