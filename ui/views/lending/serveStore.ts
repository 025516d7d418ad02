// What this computer hosts for the network: services, machines, their
// graphics card and internet allowance. The service's last reply, kept whole,
// patched by `serve-state` events.
import { defineStore } from 'pinia'
import { computed } from 'vue'
import { serveGet, serveSet, type ServeSettingsPatch } from '@/ipc'
import type { Attribution } from '@/lib'
import { isRecord, listOf } from '@/lib/records'
import { useSettingsForm } from '@/stores/settingsForm'

export interface HostedService {
  service_id: string
  service_slug?: string
  version?: string
  state?: string
  reason_code?: string
  window?: { requests?: number }
  in_flight?: number
  kv_bytes?: number
  kv_quota_bytes?: number
  attribution?: Attribution | null
}

export interface MachineEnvelope {
  max_resident: number
  idle_park_ms: number
  memory_bytes: number
  tick_ms: number
  resident_total_bytes: number
  machine_bandwidth_bytes_per_second?: number
  bandwidth_bytes_per_second?: number
}

export interface EgressRecord {
  available?: boolean
  configured_bytes_per_day?: number
  state?: string
  resets_in_secs?: number
  today_bytes?: number
  bytes_per_day?: number
}

export interface MachineCard {
  found?: boolean
  lends?: boolean
  lends_on_battery?: boolean
  machine_bytes?: number
  total_bytes?: number
  memory_bytes?: number
  summary?: string
  state?: string
  shares_system_memory?: boolean
}

export interface ServeConfig {
  enabled?: boolean
  paused?: boolean
  max_concurrent_requests?: number
  max_services?: number
  kv_quota_bytes?: number
  pause_on_battery?: boolean
  disabled_services?: string[]
  egress_bytes_per_day?: number
  [key: string]: unknown
}

export interface ServeState {
  config?: ServeConfig
  power?: { on_battery?: boolean; pause_on_battery?: boolean; auto_paused?: boolean }
  kill_switch_engaged?: boolean
  channel?: string
  channel_health?: { attempt?: number; last_error?: string }
  in_flight?: number
  kv_bytes_used?: number
  services?: HostedService[]
  machines?: MachineEnvelope
  egress?: EgressRecord
  card?: MachineCard
  bus?: {
    state?: string
    summary?: string
    chip_unused?: boolean
    turned_off?: string
    connection?: { path?: string; sentence?: string; problem?: string; why?: string } | null
  } | null
  [key: string]: unknown
}

/** The machines the hosting card shows while the service has reported none. */
export const machineDefaults: MachineEnvelope = Object.freeze({
  max_resident: 2,
  idle_park_ms: 1_800_000,
  memory_bytes: 268_435_456,
  tick_ms: 1000,
  resident_total_bytes: 536_870_912,
})

/** The graphics-card settings a choice may carry. */
export interface CardLendingChoice {
  machine_gpu?: boolean
  machine_gpu_on_battery?: boolean
  machine_gpu_memory_bytes?: number
  machine_gpu_total_bytes?: number
}

const wholeBytes = (value: number) => Math.max(0, Math.floor(value))

/** The page's own words for a time-out, in place of the bridge's. */
export const SERVE_TEXT = {
  loadTimedOut: "This computer couldn't read the hosting settings just now.",
  saveTimedOut: "This computer couldn't change the hosting settings just now. Try again in a moment.",
}

export const useServeStore = defineStore('serve', () => {
  const { onStateEvent: onServeStateEvent, ...form } = useSettingsForm<ServeState, ServeSettingsPatch>({
    get: serveGet,
    set: serveSet,
    text: SERVE_TEXT,
    patch: (current, event) => ({
      ...current,
      config: {
        ...(isRecord(current.config) ? current.config : {}),
        enabled: event.enabled as boolean,
        paused: event.paused as boolean,
        max_concurrent_requests: event.max_concurrent_requests as number,
        max_services: event.max_services as number,
        kv_quota_bytes: event.kv_quota_bytes as number,
        pause_on_battery: event.pause_on_battery as boolean,
      },
      power: {
        on_battery: event.on_battery as boolean,
        pause_on_battery: event.pause_on_battery as boolean,
        auto_paused: event.auto_paused as boolean,
      },
      kill_switch_engaged: event.kill_switch_engaged as boolean,
      channel: event.channel as string,
      in_flight: event.in_flight as number,
      kv_bytes_used: event.kv_bytes_used as number,
    }),
  })
  const { state, apply } = form

  const services = computed<HostedService[]>(() => listOf<HostedService>(state.value?.services))
  const disabledServices = computed<string[]>(() => listOf<string>(state.value?.config?.disabled_services))
  const machines = computed<MachineEnvelope>(() =>
    isRecord(state.value?.machines) ? (state.value.machines as MachineEnvelope) : machineDefaults,
  )
  const machinesOffered = computed(() => machines.value.max_resident > 0)
  const screenSpeed = computed(() => {
    const envelope = state.value?.machines
    if (!isRecord(envelope)) return null
    const each = envelope.machine_bandwidth_bytes_per_second
    const total = envelope.bandwidth_bytes_per_second
    return typeof each === 'number' && typeof total === 'number' ? { each, total } : null
  })
  const egress = computed<EgressRecord | null>(() => (isRecord(state.value?.egress) ? state.value.egress : null))
  const egressAvailable = computed(() => egress.value?.available === true)
  const card = computed<MachineCard | null>(() => (isRecord(state.value?.card) ? state.value.card : null))

  /** Sends the whole list of services switched off here, with or without this one. */
  function setServiceEnabled(id: string, enabled: boolean): Promise<void> {
    const current = disabledServices.value
    let next: string[]
    if (enabled) next = current.filter((other) => other !== id)
    else next = current.includes(id) ? [...current] : [...current, id]
    return apply({ disabled_services: next })
  }

  const setMachineEnvelope = (patch: ServeSettingsPatch) => apply(patch)

  const setInternetAllowance = (bytesPerDay: number) =>
    apply({ egress_bytes_per_day: wholeBytes(bytesPerDay) })

  function setCardLending(choice: CardLendingChoice): Promise<void> {
    const patch: ServeSettingsPatch = {}
    if ('machine_gpu' in choice) patch.machine_gpu = choice.machine_gpu
    if ('machine_gpu_on_battery' in choice) patch.machine_gpu_on_battery = choice.machine_gpu_on_battery
    if (typeof choice.machine_gpu_memory_bytes === 'number') {
      patch.machine_gpu_memory_bytes = wholeBytes(choice.machine_gpu_memory_bytes)
    }
    if (typeof choice.machine_gpu_total_bytes === 'number') {
      patch.machine_gpu_total_bytes = wholeBytes(choice.machine_gpu_total_bytes)
    }
    return apply(patch)
  }

  return {
    ...form,
    services, disabledServices, machines, machinesOffered, screenSpeed, egress, egressAvailable, card,
    setServiceEnabled, setMachineEnvelope, setInternetAllowance, setCardLending, onServeStateEvent,
  }
})
