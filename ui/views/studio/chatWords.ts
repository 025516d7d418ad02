// Pure pieces of the chat panel: model labels, message footers, candidate bars.
import { formatBytes } from '@/lib/format'
import { formatCount, formatDuration, formatRate } from '@/views/lab/format'
import type { ChatModel } from '@/views/lab/models'
import { engineKindWord, finishReasonWord } from '@/views/lab/words'
import type { ChatMessage, TraceRecord } from './types'

export function chatModelLabel(model: ChatModel): string {
  const details: string[] = []
  if (model.quantization) details.push(model.quantization)
  const context = model.context_len ?? 0
  if (context >= 1024) details.push(`${Math.round(context / 1024)}K context`)
  else if (context > 0) details.push(`${context} context`)
  if (typeof model.size_bytes === 'number' && model.size_bytes > 0) details.push(formatBytes(model.size_bytes))
  if (model.vision) details.push('sees pictures')
  if (model.trained) details.push('trained here')
  return details.length ? `${model.name} — ${details.join(' · ')}` : model.name
}

/** The line under an answer; its error sentence instead when it failed. */
export function messageFooter(message: ChatMessage): string {
  if (message.error) return message.error.sentence
  if (message.state === 'failed') return ''
  const parts: string[] = []
  const stats = message.stats
  if (stats) {
    parts.push(formatRate(stats.tokens_per_second))
    parts.push(`${formatCount(stats.generated_tokens)} tokens`)
    parts.push(formatDuration(stats.total_ms))
    const engine = engineKindWord(stats.engine)
    if (engine) parts.push(engine)
  }
  parts.push(message.state === 'stopped' ? 'You stopped it' : finishReasonWord(message.doneReason))
  return parts.join(' · ')
}

export interface CandidateBar {
  id: number
  text: string
  prob: number
  chosen: boolean
  outside: boolean
}

export function candidateBars(trace: TraceRecord): { bars: CandidateBar[]; rest: number } {
  const bars: CandidateBar[] = trace.top.map((c) => ({
    id: c.id, text: c.text, prob: c.prob, chosen: c.id === trace.token_id, outside: false,
  }))
  if (!bars.some((bar) => bar.chosen)) {
    bars.push({ id: trace.token_id, text: trace.text, prob: trace.prob, chosen: true, outside: true })
  }
  const sum = bars.reduce((total, bar) => total + (Number.isFinite(bar.prob) ? bar.prob : 0), 0)
  return { bars, rest: Math.max(0, 1 - sum) }
}
