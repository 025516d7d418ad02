// The compute card's figures, from the net state: what is lent, what the
// sliders show, and whether the service offers something else.
import { formatGiB, GIB, plural } from './format'
import type { NetState } from './netStore'

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

export interface LentSummary {
  cores: number
  ofCores: number
  gib: number
  ofGib: number
}

/** What is lent now; null without a state or while lending is off. */
export function lentSummary(state: NetState | null): LentSummary | null {
  if (!state || state.config?.enabled !== true) return null
  const ofCores = count(state.detected?.cpu_cores)
  const configuredCores = count(state.config.cpu_cores)
  const cores = configuredCores === 0 ? ofCores : Math.min(configuredCores, ofCores)
  const ofGib = Math.max(1, Math.floor(count(state.detected?.memory_bytes) / GIB))
  const configuredBytes = count(state.config.memory_bytes)
  const gib = configuredBytes === 0 ? ofGib : Math.min(Math.max(1, Math.round(configuredBytes / GIB)), ofGib)
  return { cores, ofCores, gib, ofGib }
}

export interface ShownLending {
  cores: number
  detectedCores: number
  memoryGib: number
  memoryMaxGib: number
  jobs: number
}

/** The values the compute card's sliders show; 1 for each while there is no state. */
export function shownLending(state: NetState | null): ShownLending {
  if (!state) return { cores: 1, detectedCores: 1, memoryGib: 1, memoryMaxGib: 1, jobs: 1 }
  const detectedCores = Math.max(1, count(state.detected?.cpu_cores))
  const configuredCores = count(state.config?.cpu_cores)
  const cores = Math.min(Math.max(configuredCores === 0 ? detectedCores : configuredCores, 1), detectedCores)
  const memoryMaxGib = Math.max(1, Math.floor(count(state.detected?.memory_bytes) / GIB))
  const configuredBytes = count(state.config?.memory_bytes)
  const memoryGib =
    configuredBytes === 0 ? memoryMaxGib : Math.min(Math.max(1, Math.round(configuredBytes / GIB)), memoryMaxGib)
  const jobs = Math.max(1, count(state.config?.max_concurrent) || 1)
  return { cores, detectedCores, memoryGib, memoryMaxGib, jobs }
}

/** The service's offer, when it differs from what the card shows. */
export function offerLine(state: NetState | null, shown: ShownLending): string | null {
  const offer = state?.offer
  if (!offer || state?.config?.enabled !== true) return null
  if (offer.paused) return 'Paused — nothing dispatched.'
  const cores = count(offer.cpu_cores)
  const bytes = count(offer.memory_bytes)
  const jobs = count(offer.max_concurrent)
  if (cores === shown.cores && Math.round(bytes / GIB) === shown.memoryGib && jobs === shown.jobs) return null
  return `Offered: ${cores} cores · ${formatGiB(bytes)} · ${jobs} ${plural(jobs, 'job')} at once.`
}

export function gpuLine(gpu: NonNullable<NonNullable<NetState['detected']>['gpu']>): string {
  const unified = gpu.vendor === 'apple' ? ' · unified memory, not dedicated VRAM' : ''
  return `${gpu.name ?? ''} (${gpu.backend ?? ''}) · ${formatGiB(count(gpu.memory_budget_bytes))} budget${unified}. Jobs may run on it.`
}

export interface LightWords {
  state: 'ok' | 'off' | 'warn' | 'alert' | 'active'
  word: string
  pulse?: boolean
}

export function computeLight(state: NetState | null): LightWords {
  if (state?.config?.enabled !== true) return { state: 'off', word: 'Off' }
  if (state.kill_switch_engaged) return { state: 'alert', word: 'Stopped' }
  if (state.config.paused) return { state: 'warn', word: 'Paused' }
  if (state.power?.auto_paused) return { state: 'warn', word: 'On battery — paused' }
  const running = count(state.running_attempts)
  if (running > 0) return { state: 'active', word: `Running ${running} ${plural(running, 'job')}`, pulse: true }
  return { state: 'ok', word: 'Idle' }
}
