// What the studio reads of the service's replies and events.
import type { JsonObject } from '@/ipc'
import type { LabError } from '@/views/lab/labError'
import type { RunKind } from '@/views/lab/words'

export interface RunRecord {
  run_id: string
  kind: RunKind
  phase: string
  model: string
  t_ms: number
  message: string | null
  mine: boolean
  seen_at: number
}

export type StudioEvent = JsonObject & { event: string; run_id: string }

export interface ModelInfo {
  name?: string
  layers?: number
  layer_kinds?: string[]
  hidden_size?: number
  context_len?: number
  supports_layer_trace?: boolean
  engine?: string
}

export interface TraceCandidate {
  id: number
  text: string
  prob: number
}

export interface TraceRecord {
  position: number
  token_id: number
  text: string
  prob: number
  entropy: number
  top: TraceCandidate[]
  layers: { deltas?: number[]; grid?: number[][] } | null
  step_ms: number
}

export interface TimelineToken {
  seq: number
  tokenId: number | null
  text: string
  prob: number | null
  entropy: number | null
  top: TraceCandidate[]
}

export interface ChatFeed {
  runId: string | null
  tokenTimes: number[]
  stepMs: number[]
  traces: TraceRecord[]
  prefillStartMs: number | null
  prefillEndMs: number | null
  promptTokens: number | null
  version: number
}

export interface LiveStats {
  tokens: number
  liveRate: number
  overallRate: number
  timeToFirstTokenMs: number | null
  prefillRate: number | null
  promptTokens: number | null
}

export interface AnswerStats {
  tokens_per_second?: number
  time_to_first_token_ms?: number
  prefill_tokens_per_second?: number
  prompt_tokens?: number
  generated_tokens?: number
  reused_tokens?: number
  reused_model?: boolean
  load_ms?: number
  total_ms?: number
  context_len?: number
  context_used?: number
  step_ms?: number[]
  engine?: string
}

export interface ChatMessage {
  key: string
  role: 'user' | 'assistant'
  content: string
  images: string[]
  state: 'done' | 'stopped' | 'failed'
  stats: AnswerStats | null
  doneReason: string | null
  error: LabError | null
  at: number
  /** The name of the model that wrote an assistant message, so a later choice of model does not relabel it. */
  model: string
}

export interface ChatSettings {
  system: string
  temperature: number
  topP: number
  topK: number
  maxTokens: number
  seed: number | null
  watchNetwork: boolean
}
