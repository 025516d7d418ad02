// The chat slice of the studio store: settings, the conversation, a run's live
// feed (tokens and traces applied once per frame) and its statistics.
import { computed, ref, shallowRef, type ComputedRef, type Ref } from 'vue'
import { studioCancel, studioChat, type JsonObject } from '@/ipc'
import { text } from '@/lib/records'
import { batchQueue, type BatchQueue, type Schedule } from '@/views/lab/batch'
import { labErrorOf, localLabError, mapLabError, useLabAction, type LabError } from '@/views/lab/labError'
import type { ChatModel } from '@/views/lab/models'
import { messageText, runEndPhases } from '@/views/lab/records'
import type { RunKind } from '@/views/lab/words'
import { overallTokenRate, rateSeriesFromDurations, rateSeriesFromTimes, recentTokenRate } from './rates'
import type {
  AnswerStats,
  ChatFeed,
  ChatMessage,
  ChatSettings,
  LiveStats,
  ModelInfo,
  RunRecord,
  StudioEvent,
  TimelineToken,
  TraceRecord,
} from './types'

export const VOCABULARY_STORAGE_KEY = 'kestrune.studio.published-vocabulary'
const TIMELINE_SEARCH = 8

const emptyStats = (): LiveStats => ({
  tokens: 0, liveRate: 0, overallRate: 0, timeToFirstTokenMs: null, prefillRate: null, promptTokens: null,
})
const emptyFeed = (runId: string | null, version = 0): ChatFeed => ({
  runId, tokenTimes: [], stepMs: [], traces: [], prefillStartMs: null, prefillEndMs: null, promptTokens: null, version,
})
const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null)

/** Model keys come from the service: kept in a Map, so no key reaches a prototype. */
function readVocabularies(): Map<string, true> {
  const agreed = new Map<string, true>()
  try {
    const stored = JSON.parse(localStorage.getItem(VOCABULARY_STORAGE_KEY) ?? 'null')
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
      for (const [key, value] of Object.entries(stored)) if (value === true) agreed.set(key, true)
    }
  } catch {
    // Unreadable storage reads as empty.
  }
  return agreed
}

function writeVocabularies(agreed: Map<string, true>): void {
  try {
    localStorage.setItem(VOCABULARY_STORAGE_KEY, JSON.stringify(Object.fromEntries(agreed)))
  } catch {
    // Storage failures are ignored.
  }
}

function traceRecord(event: StudioEvent): TraceRecord {
  return {
    position: num(event.position) ?? 0,
    token_id: num(event.token_id) ?? -1,
    text: text(event.text),
    prob: num(event.prob) ?? 0,
    entropy: num(event.entropy) ?? 0,
    top: Array.isArray(event.top) ? (event.top as TraceRecord['top']) : [],
    layers: (event.layers as TraceRecord['layers']) ?? null,
    step_ms: num(event.step_ms) ?? 0,
  }
}

interface Core {
  chatModel: Ref<string>
  selectedChatModel: ComputedRef<ChatModel | null>
  runs: Ref<Map<string, RunRecord>>
  withStart<T extends { run_id?: unknown }>(kind: RunKind, start: () => Promise<T>, onReply: (runId: string) => void): Promise<T>
}

export function createChatSlice(core: Core) {
  const chatSettings = ref<ChatSettings>({
    system: '', temperature: 0.7, topP: 0.9, topK: 40, maxTokens: 1024, seed: null, watchNetwork: false,
  })
  const conversation = ref<ChatMessage[]>([])
  const chatRunId = ref<string | null>(null)
  const chatPhase = ref<string | null>(null)
  const sending = ref(false)
  const streamingText = ref('')
  const chatError = ref<LabError | null>(null)
  // Clearing the note as a send starts changes nothing: the feed's reset before it has.
  const sender = useLabAction({ busy: sending, error: chatError })
  const vocabularyNeeded = ref<{ model: string; sentence: string } | null>(null)
  const publishedVocabularies = readVocabularies()
  const modelInfo = ref<ModelInfo | null>(null)
  const loadMs = ref<number | null>(null)
  const live = ref<LiveStats>(emptyStats())
  const rateHistory = ref<number[]>([])
  const timeline = shallowRef<TimelineToken[]>([])
  const latestTrace = ref<TraceRecord | null>(null)
  const finalStats = ref<AnswerStats | null>(null)
  const doneReason = ref<string | null>(null)
  const tracedRun = ref(false)
  // Mutated in place for speed; `version` tells views to redraw.
  const chatFeed = shallowRef<ChatFeed>(emptyFeed(null))
  let messageCounter = 0
  // The model answering the current run, taken when it was started.
  let runModel = ''

  const chatBusy = computed(() => {
    if (sending.value) return true
    const phase = chatPhase.value
    return chatRunId.value !== null && phase !== null && !runEndPhases.includes(phase)
  })

  let queue: BatchQueue<StudioEvent> = batchQueue(applyBatch)

  function setScheduleForTest(schedule: Schedule): void {
    queue.clear()
    queue = batchQueue(applyBatch, schedule)
  }

  function bump(): void {
    chatFeed.value = { ...chatFeed.value, version: chatFeed.value.version + 1 }
  }

  function resetFeed(runId: string | null): void {
    queue.clear()
    chatFeed.value = emptyFeed(runId, chatFeed.value.version + 1)
    streamingText.value = ''
    live.value = emptyStats()
    rateHistory.value = []
    timeline.value = []
    latestTrace.value = null
    finalStats.value = null
    doneReason.value = null
    loadMs.value = null
    chatError.value = null
  }

  function recompute(): void {
    const feed = chatFeed.value
    const times = feed.tokenTimes
    const start = feed.prefillStartMs ?? 0
    const prefillSpan =
      feed.prefillStartMs !== null && feed.prefillEndMs !== null ? feed.prefillEndMs - feed.prefillStartMs : 0
    live.value = {
      tokens: times.length,
      liveRate: recentTokenRate(times),
      overallRate: overallTokenRate(times),
      timeToFirstTokenMs: times.length ? Math.max(0, times[0] - start) : null,
      prefillRate: feed.promptTokens !== null && prefillSpan > 0 ? (feed.promptTokens * 1000) / prefillSpan : null,
      promptTokens: feed.promptTokens,
    }
    rateHistory.value = feed.stepMs.length
      ? rateSeriesFromDurations(feed.stepMs.slice(-127), 8)
      : rateSeriesFromTimes(times.slice(-128), 8)
  }

  function applyBatch(events: StudioEvent[]): void {
    const feed = chatFeed.value
    const tokens = [...timeline.value]
    let written = ''
    let trace: TraceRecord | null = null
    const findSeq = (seq: number) => {
      for (let i = tokens.length - 1; i >= Math.max(0, tokens.length - TIMELINE_SEARCH); i--) {
        if (tokens[i].seq === seq) return i
      }
      return -1
    }
    for (const event of events) {
      if (event.run_id !== feed.runId) continue
      const seq = num(event.seq) ?? -1
      if (event.event === 'studio.token') {
        feed.tokenTimes.push(num(event.t_ms) ?? 0)
        written += text(event.text)
        const at = findSeq(seq)
        if (at >= 0) tokens[at] = { ...tokens[at], text: text(event.text) }
        else tokens.push({ seq, tokenId: null, text: text(event.text), prob: null, entropy: null, top: [] })
      } else if (event.event === 'studio.trace') {
        trace = traceRecord(event)
        feed.traces.push(trace)
        feed.stepMs.push(trace.step_ms)
        const at = findSeq(seq)
        const fields = { tokenId: trace.token_id, prob: trace.prob, entropy: trace.entropy, top: trace.top }
        if (at >= 0) tokens[at] = { ...tokens[at], ...fields }
        else tokens.push({ seq, text: trace.text, ...fields })
      }
    }
    bump()
    streamingText.value += written
    timeline.value = tokens
    if (trace) latestTrace.value = trace
    recompute()
  }

  function buildRequest(): JsonObject {
    const settings = chatSettings.value
    const messages = conversation.value
      .filter((m) => !(m.role === 'assistant' && (m.state === 'failed' || m.content === '')))
      .map((m) => (m.images.length ? { role: m.role, content: m.content, images: m.images } : { role: m.role, content: m.content }))
    const sampling: JsonObject = { temperature: settings.temperature, top_p: settings.topP, top_k: Math.round(settings.topK) }
    // Whole numbers: the service's reader takes integers only.
    if (settings.seed !== null && Number.isFinite(settings.seed)) sampling.seed = Math.trunc(settings.seed)
    const contextLen = core.selectedChatModel.value?.context_len ?? 0
    let maxTokens = Math.max(1, Math.floor(Number.isFinite(settings.maxTokens) ? settings.maxTokens : 1))
    if (contextLen > 0) maxTokens = Math.min(maxTokens, contextLen)
    const request: JsonObject = { model: core.chatModel.value, messages, sampling, max_tokens: maxTokens }
    if (settings.system.trim()) request.system = settings.system.trim()
    if (settings.watchNetwork) request.trace = { top_k: 8, layers: true, buckets: 32 }
    if (publishedVocabularies.has(core.chatModel.value)) request.fetch_vocabulary = true
    return request
  }

  async function sendChat(input: string, pictures: string[] = []): Promise<boolean> {
    const content = input.trim()
    if (chatBusy.value || (content === '' && pictures.length === 0)) return false
    if (!core.selectedChatModel.value) {
      chatError.value = localLabError('Choose a model to talk to.')
      return false
    }
    messageCounter += 1
    conversation.value = [
      ...conversation.value,
      { key: `t${messageCounter}`, role: 'user', content, images: pictures, state: 'done', stats: null, doneReason: null, error: null, at: Date.now(), model: '' },
    ]
    runModel = core.selectedChatModel.value.name
    resetFeed(null)
    vocabularyNeeded.value = null
    tracedRun.value = chatSettings.value.watchNetwork
    modelInfo.value = null
    chatPhase.value = 'queued'
    const started = await sender.run(() =>
      core.withStart('chat', () => studioChat(buildRequest()) as Promise<{ run_id?: unknown }>, (runId) => {
        chatRunId.value = runId
        chatFeed.value = { ...chatFeed.value, runId }
      }),
    )
    if (!started) {
      chatPhase.value = 'failed'
      return false
    }
    return chatRunId.value !== null && chatFeed.value.runId === chatRunId.value
  }

  async function stopChat(): Promise<void> {
    const id = chatRunId.value
    if (!id || !chatBusy.value) return
    try {
      await studioCancel(id)
    } catch (failure) {
      chatError.value = labErrorOf(failure)
    }
  }

  function newConversation(): void {
    if (chatBusy.value) return
    conversation.value = []
    chatRunId.value = null
    chatPhase.value = null
    resetFeed(null)
  }

  function appendAssistant(content: string, state: ChatMessage['state'], stats: AnswerStats | null, reason: string | null, error: LabError | null) {
    messageCounter += 1
    conversation.value = [
      ...conversation.value,
      { key: `t${messageCounter}`, role: 'assistant', content, images: [], state, stats, doneReason: reason, error, at: Date.now(), model: runModel },
    ]
  }

  function onChatEvent(event: StudioEvent): void {
    if (event.run_id !== chatRunId.value) return
    switch (event.event) {
      case 'studio.run': {
        chatPhase.value = text(event.phase) || chatPhase.value
        if (event.model_info && typeof event.model_info === 'object') modelInfo.value = event.model_info as ModelInfo
        if (num(event.load_ms) !== null) loadMs.value = num(event.load_ms)
        if (event.phase === 'prefill' && chatFeed.value.prefillStartMs === null) {
          chatFeed.value = { ...chatFeed.value, prefillStartMs: num(event.t_ms) }
        }
        return
      }
      case 'studio.prefill':
        chatFeed.value = { ...chatFeed.value, prefillEndMs: num(event.t_ms), promptTokens: num(event.prompt_tokens) }
        recompute()
        return
      case 'studio.token':
      case 'studio.trace':
        queue.push(event)
        return
      case 'studio.done': {
        if (event.kind !== 'chat') return
        queue.flushNow()
        const result = (event.result ?? null) as JsonObject | null
        const answer = messageText(result) || streamingText.value
        const reason = typeof result?.done_reason === 'string' ? result.done_reason : null
        const cancelled = reason === 'cancelled'
        const stats = (event.stats as AnswerStats | undefined) ?? null
        finalStats.value = stats
        doneReason.value = reason
        if (chatFeed.value.stepMs.length === 0 && Array.isArray(stats?.step_ms) && stats.step_ms.length) {
          rateHistory.value = rateSeriesFromDurations(stats.step_ms.slice(-127), 8)
        }
        if (num(stats?.load_ms) !== null) loadMs.value = num(stats?.load_ms)
        appendAssistant(answer, cancelled ? 'stopped' : 'done', stats, reason, null)
        streamingText.value = ''
        chatPhase.value = cancelled ? 'cancelled' : 'done'
        return
      }
      case 'studio.failed': {
        queue.flushNow()
        const code = text(event.code)
        const cancelled = code === 'cancelled'
        const error = cancelled ? null : mapLabError(code, text(event.message))
        if (streamingText.value || !cancelled) {
          appendAssistant(streamingText.value, cancelled ? 'stopped' : 'failed', null, cancelled ? 'cancelled' : null, error)
        }
        streamingText.value = ''
        doneReason.value = cancelled ? 'cancelled' : null
        chatPhase.value = cancelled ? 'cancelled' : 'failed'
        if (code === 'vocabulary_needed') {
          vocabularyNeeded.value = { model: core.chatModel.value, sentence: text(event.message) }
          chatError.value = null
        } else {
          chatError.value = error
        }
      }
    }
  }

  async function usePublishedVocabulary(): Promise<boolean> {
    const needed = vocabularyNeeded.value
    if (!needed || chatBusy.value) return false
    publishedVocabularies.set(needed.model, true)
    writeVocabularies(publishedVocabularies)
    vocabularyNeeded.value = null
    const list = [...conversation.value]
    if (list.at(-1)?.role === 'assistant') list.pop()
    const user = list.at(-1)?.role === 'user' ? list.pop() : undefined
    conversation.value = list
    chatError.value = null
    return user ? sendChat(user.content, user.images) : false
  }

  return {
    onChatEvent,
    exposed: {
      chatSettings, conversation, chatRunId, chatPhase, chatBusy, streamingText, chatError, vocabularyNeeded,
      modelInfo, loadMs, live, rateHistory, timeline, latestTrace, finalStats, doneReason, tracedRun, chatFeed,
      sendChat, stopChat, newConversation, usePublishedVocabulary, setScheduleForTest,
    },
  }
}
