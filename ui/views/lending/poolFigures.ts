// The pool section's words: lights, layer ranges and why pooling waits.
import type { LightWords } from './netFigures'
import type { HeldPart, LayerRange, PoolPlan, PoolState } from './poolStore'

/** How often the pool's status is read while a stage downloads or loads. */
export const POOL_REFRESH_MS = 4000

export function poolLight(state: PoolState | null): LightWords {
  if (!state) return { state: 'off', word: 'Unknown' }
  if (state.kill_switch_engaged) return { state: 'alert', word: 'Stopped' }
  if (!state.config.enabled) return { state: 'off', word: 'Off' }
  if (!state.address) return { state: 'warn', word: 'Not on device network' }
  if (!state.listening) return { state: 'warn', word: 'Not lending' }
  const ready = state.plans.filter((plan) => plan.ready === true).length
  return { state: 'ok', word: ready > 0 ? `${ready} running` : 'Lending' }
}

const STAGES: Record<string, LightWords> = {
  serving: { state: 'ok', word: 'Serving' },
  ready: { state: 'ok', word: 'Ready' },
  downloading: { state: 'active', word: 'Downloading', pulse: true },
  loading: { state: 'active', word: 'Loading', pulse: true },
  lost: { state: 'alert', word: 'Not answering' },
  failed: { state: 'alert', word: 'Failed' },
  planned: { state: 'off', word: 'Not started' },
}

export function stageWords(stageState: unknown): LightWords {
  return typeof stageState === 'string' && Object.hasOwn(STAGES, stageState)
    ? STAGES[stageState]
    : { state: 'off', word: 'Unknown' }
}

export function planWords(plan: PoolPlan): LightWords {
  if (plan.state === 'ready') return { state: 'ok', word: 'Ready' }
  if (plan.state === 'degraded') return { state: 'warn', word: 'Degraded' }
  return { state: 'off', word: 'Down' }
}

export function heldWords(part: HeldPart): LightWords {
  if (part.error) return { state: 'alert', word: 'Error' }
  if (part.serving) return { state: 'ok', word: `Serving · ${part.forwards ?? 0}` }
  return { state: 'active', word: 'Loading', pulse: true }
}

export function layerRange(layers: LayerRange | undefined): string {
  return Array.isArray(layers) && layers.length === 2 ? `layers ${layers[0]}–${layers[1]}` : ''
}

/** Why a model cannot be pooled now; null when it can. */
export function cannotPoolReason(
  state: PoolState | null,
  catalog: unknown[] | null,
  catalogView: { has_chunk_manifest?: boolean }[],
): string | null {
  if (!state) return null
  if (state.kill_switch_engaged) return 'Kill switch is on.'
  if (!state.config.enabled) return 'Turn on lending to pool a model.'
  if (!state.address) return 'Not on your device network. Join it from Network.'
  if (state.peers.length === 0) return 'No other device reachable.'
  if (catalog !== null && !catalogView.some((entry) => entry.has_chunk_manifest === true)) {
    return 'No published model can be split yet.'
  }
  return null
}
