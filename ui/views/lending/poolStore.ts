// The compute pool: this computer lends memory to the user's other devices and
// can split a published model among them. The service's reply, read through
// `normalizePoolState` so that every field the page reads has a value.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import {
  poolDown,
  poolGet,
  poolPlan,
  poolRm,
  poolSet,
  poolStatus,
  poolUp,
  type JsonObject,
  type PoolSettingsPatch,
} from '@/ipc'
import { coalescedReload } from '@/stores/reload'
import { failureText } from '@/lib/failure'
import { isRecord, listOf } from '@/lib/records'
import { answerOrder, useAction } from '@/stores/action'
import { useBusy } from '@/stores/busy'

export interface PoolConfig {
  enabled: boolean
  memory_budget_bytes: number | null
  listen_port: number
  compute_port: number
  encoding: string
  pause_on_battery: boolean
  force_cpu: boolean
  auto_up: boolean
  [key: string]: unknown
}

export type LayerRange = [number, number] | null

export interface PoolStage {
  label?: string
  layers?: LayerRange
  state?: string
  error?: string | null
}

export interface PoolPlan {
  digest: string
  name?: string
  local_layers?: number
  total_layers?: number
  ready?: boolean
  degraded?: boolean
  wanted?: boolean
  heal_attempts?: number
  summary?: string
  state?: string
  stages?: PoolStage[]
}

export interface HeldPart {
  digest: string
  name?: string
  layers?: LayerRange
  caller?: string
  error?: string | null
  serving?: boolean
  forwards?: number
}

export interface PoolState {
  config: PoolConfig
  memory_budget_bytes: number
  memory_in_use_bytes: number
  detected_budget_bytes: number
  kill_switch_engaged: boolean
  listening: string | null
  label: string
  address: string | null
  on_battery: boolean
  thermal: string
  last_error: string | null
  peers: { label?: string; [key: string]: unknown }[]
  plans: PoolPlan[]
  holding: HeldPart[]
  [key: string]: unknown
}

const CONFIG_DEFAULTS: PoolConfig = {
  enabled: false,
  memory_budget_bytes: null,
  listen_port: 47510,
  compute_port: 47511,
  encoding: 'f32',
  pause_on_battery: true,
  force_cpu: false,
  auto_up: true,
}

function withDefaults<T extends object>(defaults: T, value: Record<string, unknown>): T {
  const out: Record<string, unknown> = { ...value }
  for (const [key, fallback] of Object.entries(defaults)) {
    if (out[key] === undefined || (out[key] === null && fallback !== null)) out[key] = fallback
  }
  return out as T
}

/** The pool reply with every missing field given its default; a missing reply stays null. */
export function normalizePoolState(reply: unknown): PoolState | null {
  if (!isRecord(reply)) return null
  const config = withDefaults(CONFIG_DEFAULTS, isRecord(reply.config) ? reply.config : {})
  const state = withDefaults(
    {
      memory_budget_bytes: 0,
      memory_in_use_bytes: 0,
      detected_budget_bytes: 0,
      kill_switch_engaged: false,
      listening: null,
      label: '',
      address: null,
      on_battery: false,
      thermal: 'unknown',
      last_error: null,
    },
    reply,
  )
  return {
    ...state,
    config,
    peers: listOf(reply.peers),
    plans: listOf(reply.plans),
    holding: listOf(reply.holding),
  } as PoolState
}

/** The members of a catalog entry that the service's planner takes; nothing else of the page's record is sent. */
export const PLAN_MODEL_MEMBERS = [
  'digest', 'name', 'size_bytes', 'quantization', 'family', 'license', 'visibility', 'yours', 'signature',
  'signing_kid', 'format', 'context_len', 'mmproj_digest', 'has_chunk_manifest',
] as const

export function planModelOf(entry: Record<string, unknown>): Record<string, unknown> {
  const model: Record<string, unknown> = {}
  for (const key of PLAN_MODEL_MEMBERS) if (entry[key] !== undefined) model[key] = entry[key]
  return model
}

/** The page's own words for a time-out, in place of the bridge's. */
export const POOL_TEXT = {
  loadTimedOut: "This computer couldn't read the model pool just now.",
  changeTimedOut: "This computer couldn't change the model pool just now. Try again in a moment.",
}

export const usePoolStore = defineStore('pool', () => {
  const state = ref<PoolState | null>(null)
  const error = ref<string | null>(null)
  const busy = useBusy()
  const saving = busy.any

  const config = computed(() => state.value?.config ?? null)
  const enabled = computed(() => config.value?.enabled ?? false)
  const plans = computed(() => state.value?.plans ?? [])
  const peers = computed(() => state.value?.peers ?? [])
  const holding = computed(() => state.value?.holding ?? [])

  // Replies land in the order they were asked for: a read that a later read
  // or change overtook changes nothing.
  const order = answerOrder()
  const reader = useAction({ error, timedOut: POOL_TEXT.loadTimedOut, newestWins: true, order })
  function read(getter: () => Promise<unknown>): Promise<boolean> {
    return reader.run(async ({ land }) => {
      const reply = normalizePoolState(await getter())
      land(() => (state.value = reply))
    })
  }
  const load = () => read(poolGet).then(() => undefined)
  const refresh = () => read(poolStatus).then(() => undefined)

  /** Runs one change under its own busy keys; a failure skips what would follow it. */
  async function change(keys: string[], work: () => Promise<void>): Promise<void> {
    error.value = null
    await busy.track(keys, async () => {
      try {
        await work()
      } catch (failure) {
        error.value = failureText(failure, { timedOut: POOL_TEXT.changeTimedOut })
      }
    })
  }

  const apply = (patch: PoolSettingsPatch) =>
    change(Object.keys(patch), async () => {
      const asked = order.ask()
      const reply = normalizePoolState(await poolSet(patch))
      asked.land(() => (state.value = reply))
    })

  /** The model goes to the planner with only the members it takes; the page's own ones stay here. */
  const plan = (model: Record<string, unknown>, devices: string[]) =>
    change(['plan'], async () => {
      await poolPlan(planModelOf(model), [...devices])
      await refresh()
    })

  const up = (digest: string) => change([`plan:${digest}`], async () => { await poolUp(digest); await load() })
  const down = (digest: string) => change([`plan:${digest}`], async () => { await poolDown(digest); await load() })
  const remove = (digest: string) => change([`plan:${digest}`], async () => { await poolRm(digest); await load() })

  // A burst of events costs one reload under way and one after it.
  const reloadOnEvent = coalescedReload(load)

  function onPoolStateEvent(event: JsonObject): void {
    const current = state.value
    if (!current) {
      void reloadOnEvent()
      return
    }
    const unchanged =
      current.config.enabled === event.enabled &&
      current.listening === (event.listening ?? null) &&
      current.kill_switch_engaged === event.kill_switch_engaged &&
      current.plans.length === event.plans &&
      current.holding.length === event.holding
    // Patched in place: only a new reply replaces the state (and moves the budget slider).
    current.config.enabled = event.enabled === true
    current.listening = typeof event.listening === 'string' ? event.listening : null
    if (typeof event.label === 'string') current.label = event.label
    current.memory_budget_bytes = typeof event.memory_budget_bytes === 'number' ? event.memory_budget_bytes : 0
    current.memory_in_use_bytes = typeof event.memory_in_use_bytes === 'number' ? event.memory_in_use_bytes : 0
    current.on_battery = event.on_battery === true
    if (typeof event.thermal === 'string') current.thermal = event.thermal
    current.kill_switch_engaged = event.kill_switch_engaged === true
    current.last_error = typeof event.last_error === 'string' ? event.last_error : null
    if (!unchanged) void reloadOnEvent()
  }

  return {
    state, saving, error, isBusy: busy.isBusy, config, enabled, plans, peers, holding,
    load, refresh, apply, plan, up, down, remove, onPoolStateEvent,
  }
})
