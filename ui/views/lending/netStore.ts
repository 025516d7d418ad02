// What this computer lends to run the network's jobs: the service's last
// reply, kept whole, patched by `net-state` events.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { netGet, netSet, type JsonObject, type NetSettingsPatch } from '@/ipc'
import { coalescedReload } from '@/stores/reload'
import type { Attribution } from '@/lib'
import { failureText } from '@/lib/failure'
import { useAction } from '@/stores/action'
import { useBusy } from './busy'

export interface NetConfig {
  enabled?: boolean
  paused?: boolean
  cpu_cores?: number
  memory_bytes?: number
  max_concurrent?: number
  gpu_allowed?: boolean
  pause_on_battery?: boolean
  train_allowed?: boolean
}

export interface NetRun {
  attempt_id: string
  completed_at_unix?: number
  module_digest?: string
  outcome?: string
  reason_code?: string
  attribution?: Attribution | null
}

export interface NetState {
  config?: NetConfig
  power?: { on_battery?: boolean; pause_on_battery?: boolean; auto_paused?: boolean }
  detected?: {
    cpu_cores?: number
    memory_bytes?: number
    gpu?: { name?: string; backend?: string; memory_budget_bytes?: number; vendor?: string } | null
  }
  offer?: { enabled?: boolean; paused?: boolean; cpu_cores?: number; memory_bytes?: number; max_concurrent?: number }
  recent_runs?: NetRun[]
  running_attempts?: number
  kill_switch_engaged?: boolean
  cache_bytes?: number
  [key: string]: unknown
}

/** The page's own words for a time-out, in place of the bridge's. */
export const NET_TEXT = {
  loadTimedOut: "This computer couldn't read the lending settings just now.",
  saveTimedOut: "This computer couldn't change the lending settings just now. Try again in a moment.",
}

export const useNetStore = defineStore('net', () => {
  const state = ref<NetState | null>(null)
  const error = ref<string | null>(null)
  const loader = useAction({ error, timedOut: NET_TEXT.loadTimedOut })
  const loading = loader.busy
  const busy = useBusy()
  const saving = busy.any

  async function load(): Promise<void> {
    await loader.run(async () => {
      state.value = (await netGet()) as NetState
    })
  }

  /** Sends only the patch's settings; the reply is the whole new state. */
  async function apply(patch: NetSettingsPatch): Promise<void> {
    error.value = null
    await busy.track(Object.keys(patch), async () => {
      try {
        state.value = (await netSet(patch)) as NetState
      } catch (failure) {
        error.value = failureText(failure, { timedOut: NET_TEXT.saveTimedOut })
      }
    })
  }

  // A burst of events costs one reload under way and one after it.
  const reloadOnEvent = coalescedReload(load)

  function onNetStateEvent(event: JsonObject): void {
    const current = state.value
    if (!current) {
      void reloadOnEvent()
      return
    }
    state.value = {
      ...current,
      config: {
        enabled: event.enabled as boolean,
        paused: event.paused as boolean,
        cpu_cores: event.cpu_cores as number,
        memory_bytes: event.memory_bytes as number,
        max_concurrent: event.max_concurrent as number,
        gpu_allowed: event.gpu_allowed as boolean,
        pause_on_battery: event.pause_on_battery as boolean,
        train_allowed: (event.train_allowed as boolean | undefined) ?? false,
      },
      power: {
        on_battery: event.on_battery as boolean,
        pause_on_battery: event.pause_on_battery as boolean,
        auto_paused: event.auto_paused as boolean,
      },
      kill_switch_engaged: event.kill_switch_engaged as boolean,
      running_attempts: event.running_attempts as number,
    }
    void reloadOnEvent()
  }

  return { state, loading, saving, error, isBusy: busy.isBusy, load, apply, onNetStateEvent }
})
