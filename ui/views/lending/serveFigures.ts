// The hosting card's derived figures and choice lists.
import { formatCardMemoryBinary, formatDecimalBytes, formatServiceStorageBinary, GIB, MIB } from './format'
import type { LightWords } from './netFigures'
import type { HostedService, MachineCard, ServeState } from './serveStore'

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

export interface Choice {
  value: string
  label: string
}

export const IDLE_CHOICES: Choice[] = [
  [1, '1 minute'], [5, '5 minutes'], [15, '15 minutes'], [30, '30 minutes'], [60, '1 hour'], [240, '4 hours'],
  [1440, '1 day'],
].map(([value, label]) => ({ value: String(value), label: String(label) }))

export const TIMER_CHOICES: Choice[] = [
  [1, 'Every second'], [2, 'Every 2 seconds'], [5, 'Every 5 seconds'], [10, 'Every 10 seconds'],
  [30, 'Every 30 seconds'], [60, 'Every minute'],
].map(([value, label]) => ({ value: String(value), label: String(label) }))

const withCurrent = (values: number[], current: number): number[] =>
  [...new Set([...values, current])].sort((a, b) => a - b)

export function allowanceChoices(configured: number): Choice[] {
  return withCurrent([0, 100_000_000, 1_000_000_000, 10_000_000_000], configured).map((value) => ({
    value: String(value),
    label: value === 0 ? 'Off' : `${formatDecimalBytes(value)} a day`,
  }))
}

const cardChoices = (values: number[]): Choice[] =>
  values.map((value) => ({ value: String(value), label: formatCardMemoryBinary(value) }))

export function cardEachChoices(card: MachineCard): Choice[] {
  return cardChoices(withCurrent([256 * MIB, 512 * MIB, GIB, 2 * GIB], count(card.machine_bytes) || GIB))
}

export function cardTotalChoices(card: MachineCard): Choice[] {
  const limit = count(card.memory_bytes)
  const steps = [512 * MIB, GIB, 2 * GIB, 4 * GIB, 8 * GIB, 16 * GIB, 32 * GIB, 64 * GIB].filter(
    (value) => limit <= 0 || value <= limit,
  )
  return cardChoices(withCurrent(steps, count(card.total_bytes) || 2 * GIB))
}

export interface HostingHealth {
  answering: number
  channelOpen: boolean
  attempts: number
  lastError: string
  unreachable: boolean
  failing: boolean
}

export function hostingHealth(state: ServeState | null, services: HostedService[]): HostingHealth {
  const answering = services.filter((service) => service.state === 'active').length
  const channelOpen = state?.channel === 'open'
  const attempts = count(state?.channel_health?.attempt)
  const lastError = typeof state?.channel_health?.last_error === 'string' ? state.channel_health.last_error : ''
  const unreachable = answering > 0 && !channelOpen
  return { answering, channelOpen, attempts, lastError, unreachable, failing: unreachable && attempts >= 3 }
}

export function hostingLight(state: ServeState | null, health: HostingHealth): LightWords {
  if (state?.config?.enabled !== true) return { state: 'off', word: 'Off' }
  if (state.kill_switch_engaged) return { state: 'alert', word: 'Stopped' }
  if (state.config.paused) return { state: 'warn', word: 'Paused' }
  if (state.power?.auto_paused) return { state: 'warn', word: 'On battery — paused' }
  if (health.answering === 0) return { state: 'ok', word: 'Nothing placed here' }
  if (health.failing) return { state: 'alert', word: 'Not answering' }
  if (health.unreachable) return { state: 'warn', word: 'Reconnecting' }
  return { state: 'ok', word: 'Answering' }
}

const REJECTIONS: Record<string, string> = {
  kill_switch: 'Stopped by the kill switch',
  not_serving: 'Hosting is off',
  paused: 'Hosting is paused',
  over_budget: 'Over your service limit',
  unknown_kid: 'Couldn’t verify this service',
  bad_signature: 'Couldn’t verify this service',
  module_fetch_failed: 'Couldn’t download this service',
  unsupported_world: 'This version can’t run here',
}

export function serviceLight(service: HostedService): LightWords {
  switch (service.state) {
    case 'active':
      return { state: 'ok', word: 'Answering' }
    case 'disabled':
      return { state: 'off', word: 'Off here' }
    case 'stopped':
      return { state: 'off', word: 'Stopped' }
    case 'rejected': {
      const code = service.reason_code ?? ''
      return { state: 'alert', word: Object.hasOwn(REJECTIONS, code) ? REJECTIONS[code] : 'Couldn’t start' }
    }
    default:
      return { state: 'off', word: typeof service.state === 'string' ? service.state : '' }
  }
}

export function serviceFacts(service: HostedService): string {
  const parts = [`${count(service.window?.requests)} req/min`]
  if (count(service.in_flight) > 0) parts.push(`${count(service.in_flight)} in flight`)
  const quota = count(service.kv_quota_bytes)
  const used = formatServiceStorageBinary(count(service.kv_bytes))
  parts.push(quota === 0 ? `${used} stored` : `${used} of ${formatServiceStorageBinary(quota)} stored`)
  return parts.join(' · ')
}
