// What this computer lends to run the network's jobs: the service's last
// reply, kept whole, patched by `net-state` events.
import { defineStore } from 'pinia'
import { netGet, netSet, type NetSettingsPatch } from '@/ipc'
import type { Attribution } from '@/lib'
import { useSettingsForm } from '@/stores/settingsForm'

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
  const { onStateEvent: onNetStateEvent, ...form } = useSettingsForm<NetState, NetSettingsPatch>({
    get: netGet,
    set: netSet,
    text: NET_TEXT,
    patch: (current, event) => ({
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
    }),
  })

  return { ...form, onNetStateEvent }
})
