// The state of a settings page whose service keeps the settings: the last
// reply kept whole, a load, saves that each disable only the settings they
// touch, and the page's state event patching the reply until a reload lands.
// Replies land in the order they were asked for: a load that a later load or
// save overtook changes nothing.
import { ref, type Ref } from 'vue'
import type { JsonObject } from '@/ipc'
import { failureText } from '@/lib/failure'
import { mergeInto } from '@/lib/keyed'
import { answerOrder, useAction } from './action'
import { useBusy } from './busy'
import { LIVE_SPACING_MS, latestEvery } from './live'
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
  // Counts what reached the state (replies and events), equal or not: a
  // control the user moved goes back to the setting with the next of them.
  const revision = ref(0)
  const error = ref<string | null>(null)
  const order = answerOrder()
  const loader = useAction({ error, timedOut: options.text.loadTimedOut, newestWins: true, order })
  const saves = useBusy()

  /** Takes a reply or a patched state, changing only the members that differ. */
  function hold(next: State): void {
    state.value = mergeInto(state.value, next) as State
    revision.value++
  }

  // Events patch the state at most once per spacing, the latest at the end of it.
  const patches = latestEvery((event: JsonObject) => {
    const current = state.value
    if (current) hold(options.patch(current, event))
  })

  async function load(): Promise<void> {
    const seen = patches.mark()
    await loader.run(async ({ land }) => {
      const reply = (await options.get()) as State
      land(() => {
        hold(reply)
        // The reply is newer than any event that came before it was asked for.
        patches.dropUpTo(seen)
      })
    })
  }

  async function apply(patch: Patch): Promise<void> {
    error.value = null
    const seen = patches.mark()
    await saves.track(Object.keys(patch), async () => {
      try {
        const asked = order.ask()
        const reply = (await options.set(patch)) as State
        asked.land(() => {
          hold(reply)
          patches.dropUpTo(seen)
        })
      } catch (failure) {
        error.value = failureText(failure, { timedOut: options.text.saveTimedOut })
      }
    })
  }

  // A burst of events costs one reload under way and one after it, at most one a spacing.
  const reloadOnEvent = coalescedReload(load, { spacing: LIVE_SPACING_MS })

  /** Before the first load, an event only loads. */
  function onStateEvent(event: JsonObject): void {
    if (state.value) patches.take(event)
    void reloadOnEvent()
  }

  return {
    state,
    revision,
    error,
    loading: loader.busy,
    saving: saves.any,
    isBusy: saves.isBusy,
    load,
    apply,
    onStateEvent,
  }
}
