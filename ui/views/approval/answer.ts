// What every request card does with its answer: one at a time, none once the
// card has run out or closed, and a failure shown on the card in its words.
import { computed, ref } from 'vue'
import type { FailureRules } from '@/lib/failure'
import { useAction } from '@/stores/action'

export interface CardAnswerOptions<Args extends unknown[]> {
  /** Sends the answer through the card's queue store. */
  respond(...args: Args): Promise<unknown>
  /** The store's mark that an answer to this card is under way. */
  responding(): boolean
  /** True while the card has nothing to answer, or its outcome is shown. */
  closed(): boolean
  /** How the card words a failed answer. */
  failure: FailureRules
}

export function useCardAnswer<Args extends unknown[]>(options: CardAnswerOptions<Args>) {
  const expired = ref(false)
  const busy = computed(() => options.responding())
  const blocked = computed(() => busy.value || expired.value)
  const { run, error } = useAction(options.failure)

  async function answer(...args: Args): Promise<void> {
    if (options.closed() || blocked.value) return
    await run(() => options.respond(...args))
  }

  return { expired, busy, blocked, error, answer }
}
