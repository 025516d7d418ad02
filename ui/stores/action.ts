// The shape every page action shares: busy while it runs, its last failure as
// the page's text, cleared when it runs again.
import { ref, type Ref } from 'vue'
import { failureText, type FailureRules } from '@/lib/failure'

export interface ActionOptions extends FailureRules {
  /** Where the failure goes, when several actions of a store show one error. */
  error?: Ref<string | null>
}

export interface Action {
  /** Runs `work`; true when it finished, false when it failed (its text is then in `error`). */
  run(work: () => Promise<unknown>): Promise<boolean>
  busy: Ref<boolean>
  error: Ref<string | null>
}

export function useAction(options: ActionOptions = {}): Action {
  const busy = ref(false)
  const error = options.error ?? ref<string | null>(null)

  async function run(work: () => Promise<unknown>): Promise<boolean> {
    busy.value = true
    error.value = null
    try {
      await work()
      return true
    } catch (failure) {
      error.value = failureText(failure, options)
      return false
    } finally {
      busy.value = false
    }
  }

  return { run, busy, error }
}
