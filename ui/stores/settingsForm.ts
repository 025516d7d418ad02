// The state of a settings page whose service keeps the settings: the last
// reply kept whole, a load, saves that each disable only the settings they
// touch, and the page's state event patching the reply until a reload lands.
// Replies land in the order they were asked for: a load that a later load or
// save overtook changes nothing.
import { ref, type Ref } from 'vue'
import type { JsonObject } from '@/ipc'
import { failureText } from '@/lib/failure'
import { answerOrder, useAction } from './action'
import { useBusy } from './busy'
import { coalescedReload } from './reload'

export interface SettingsFormOptions<State, Patch> {
  /** Reads the whole state. */
  get(): Promise<unknown>
  /** Sends only the patch's settings; the reply is the whole new state. */
  set(patch: Patch): Promise<unknown>
  /** The page's own words for a time-out, in place of the bridge's. */
  text: { loadTimedOut: string; saveTimedOut: string }
  /** The state as the page's event leaves it, until the reload the event also asks for lands. */
  patch(current: State, event: JsonObject): State
}

export function useSettingsForm<State, Patch extends object>(options: SettingsFormOptions<State, Patch>) {
  const state = ref(null) as Ref<State | null>
  const error = ref<string | null>(null)
  const order = answerOrder()
  const loader = useAction({ error, timedOut: options.text.loadTimedOut, newestWins: true, order })
  const saves = useBusy()

  async function load(): Promise<void> {
    await loader.run(async ({ land }) => {
      const reply = (await options.get()) as State
      land(() => (state.value = reply))
    })
  }

  async function apply(patch: Patch): Promise<void> {
    error.value = null
    await saves.track(Object.keys(patch), async () => {
      try {
        const asked = order.ask()
        const reply = (await options.set(patch)) as State
        asked.land(() => (state.value = reply))
      } catch (failure) {
        error.value = failureText(failure, { timedOut: options.text.saveTimedOut })
      }
    })
  }

  // A burst of events costs one reload under way and one after it.
  const reloadOnEvent = coalescedReload(load)

  /** Before the first load, an event only loads. */
  function onStateEvent(event: JsonObject): void {
    const current = state.value
    if (current) state.value = options.patch(current, event)
    void reloadOnEvent()
  }

  return {
    state,
    error,
    loading: loader.busy,
    saving: saves.any,
    isBusy: saves.isBusy,
    load,
    apply,
    onStateEvent,
  }
}
