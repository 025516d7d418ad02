import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { VOCABULARY_STORAGE_KEY } from './chatSlice'
import { overallTokenRate, rateSeriesFromDurations, rateSeriesFromTimes, recentTokenRate } from './rates'
import { NOT_STARTED, useStudioStore } from './studioStore'

let fake: FakeShell

const MODELS = {
  chat: [
    { name: 'small', digest: 'sha-small', context_len: 4096 },
    { name: 'open', digest: 'sha-open' },
  ],
  pictures: [{ name: 'painter', ready_for_owner: false }, { name: 'sketcher', ready_for_owner: true }],
  decision: [{ name: 'judge', digest: 'sha-judge', configured: true }],
  defaults: {},
}

/** A store whose token batches apply when the test says so. */
async function readyStore() {
  const studio = useStudioStore()
  const frames: (() => void)[] = []
  studio.setScheduleForTest((run) => frames.push(run))
  fake.reply('studio_models', MODELS).reply('studio_engine', { state: 'running' })
  await studio.loadModels()
  return { studio, frame: () => frames.splice(0).forEach((run) => run()) }
}

const ev = (event: string, runId: string, rest: Record<string, unknown> = {}) => ({ event, run_id: runId, ...rest })

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
  localStorage.clear()
})
afterEach(() => {
  // A refresh a test left waiting would otherwise call the next test's shell.
  useStudioStore().$dispose()
  removeFakeShell()
  vi.useRealTimers()
})

describe('the studio store', () => {
  it('chooses each tab’s model: the default, else a ready or configured one, else the first', async () => {
    const { studio } = await readyStore()
    expect(studio.chatModel).toBe('sha-small')
    expect(studio.pictureModel).toBe('sketcher')
    expect(studio.decisionModel).toBe('sha-judge')
  })

  it('shows a token that overtook the start reply after the reply, in order with later ones', async () => {
    const { studio, frame } = await readyStore()
    const reply = deferred()
    fake.replyWith('studio_chat', () => reply.promise)
    const sent = studio.sendChat('hello')
    await flushPromises()
    studio.onLabEvent(ev('studio.token', 'r1', { seq: 0, text: 'Hi', t_ms: 10 }))
    expect(studio.streamingText).toBe('')
    reply.resolve({ run_id: 'r1' })
    expect(await sent).toBe(true)
    studio.onLabEvent(ev('studio.token', 'r1', { seq: 1, text: ' there', t_ms: 20 }))
    frame()
    expect(studio.streamingText).toBe('Hi there')
    expect(studio.timeline.map((t) => t.seq)).toEqual([0, 1])
  })

  it('drops the held events of a start that failed, and keeps the user message with the error', async () => {
    const { studio, frame } = await readyStore()
    const reply = deferred()
    fake.replyWith('studio_chat', () => reply.promise)
    const sent = studio.sendChat('hello')
    await flushPromises()
    studio.onLabEvent(ev('studio.token', 'r9', { seq: 0, text: 'lost' }))
    reply.reject({ code: 'not_enough_memory', message: '' })
    expect(await sent).toBe(false)
    frame()
    expect(studio.streamingText).toBe('')
    expect(studio.chatError?.sentence).toContain("doesn't have enough free memory")
    expect(studio.conversation.map((m) => m.role)).toEqual(['user'])
    expect(studio.chatPhase).toBe('failed')
  })

  it('counts a start reply without a run id as a failed start, leaving the chat usable', async () => {
    const { studio } = await readyStore()
    fake.reply('studio_chat', { run_id: 'r1' })
    await studio.sendChat('one')
    studio.onLabEvent(ev('studio.done', 'r1', { kind: 'chat', result: { message: { content: 'hi' } } }))
    fake.reply('studio_chat', {})
    expect(await studio.sendChat('two')).toBe(false)
    expect(studio.chatError?.sentence).toBe(NOT_STARTED)
    expect(studio.chatPhase).toBe('failed')
    expect(studio.chatBusy).toBe(false)
    expect(studio.conversation.map((m) => m.content)).toEqual(['one', 'hi', 'two'])
    studio.newConversation()
    expect(studio.conversation).toEqual([])
    expect(studio.chatPhase).toBeNull()
  })

  it('records runs of other programs without handing them to a slice, and keeps 20 ended runs', async () => {
    const { studio } = await readyStore()
    vi.useFakeTimers()
    for (let i = 0; i < 25; i++) {
      vi.setSystemTime(1000 + i)
      studio.onLabEvent(ev('studio.done', `old${i}`, { kind: 'chat' }))
    }
    studio.onLabEvent(ev('studio.run', 'running', { kind: 'image', phase: 'denoising' }))
    expect(studio.runs.size).toBe(21)
    expect(studio.runs.has('old4')).toBe(false)
    expect(studio.runs.has('old5')).toBe(true)
    expect(studio.runs.get('running')).toMatchObject({ mine: false, kind: 'image' })
    expect(studio.activeRuns.map((r) => r.run_id)).toEqual(['running'])
  })

  it('reads the engine once for a burst of run events', async () => {
    const { studio } = await readyStore()
    vi.useFakeTimers()
    for (const phase of ['queued', 'loading', 'generating']) studio.onLabEvent(ev('studio.run', 'x', { phase }))
    await vi.advanceTimersByTimeAsync(300)
    expect(fake.callsOf('studio_engine')).toHaveLength(1)
  })

  it('applies a navigation prefill, and one naming an unknown model after the next load', async () => {
    const { studio } = await readyStore()
    studio.applyPrefill('images', 'open')
    expect(studio.tab).toBe('pictures')
    expect(studio.chatModel).toBe('sha-open')

    studio.applyPrefill(null, 'newcomer')
    fake.reply('studio_models', { ...MODELS, chat: [...MODELS.chat, { name: 'newcomer', digest: 'sha-new' }] })
    await studio.loadModels()
    // Applied with the current tab as its section: selected, without leaving the tab.
    expect(studio.chatModel).toBe('sha-new')
    expect(studio.tab).toBe('pictures')
  })
})

describe('chat runs', () => {
  it('builds the request from the settings, clamping to the context and sending whole numbers', async () => {
    const { studio } = await readyStore()
    fake.reply('studio_chat', { run_id: 'r1' })
    Object.assign(studio.chatSettings, { maxTokens: 8000, seed: 41.7, topK: 40, system: '  be brief ', watchNetwork: true })
    await studio.sendChat('  question  ')
    expect(fake.callsOf('studio_chat')[0].args).toEqual({
      params: {
        model: 'sha-small',
        messages: [{ role: 'user', content: 'question' }],
        sampling: { temperature: 0.7, top_p: 0.9, top_k: 40, seed: 41 },
        max_tokens: 4096,
        system: 'be brief',
        trace: { top_k: 8, layers: true, buckets: 32 },
      },
    })
  })

  it('refuses a blank send, and sends a picture with empty text', async () => {
    const { studio } = await readyStore()
    fake.reply('studio_chat', { run_id: 'r1' })
    expect(await studio.sendChat('   ')).toBe(false)
    expect(await studio.sendChat('', ['aGVsbG8='])).toBe(true)
    expect((fake.callsOf('studio_chat')[0].args as { params: { messages: unknown } }).params.messages).toEqual([
      { role: 'user', content: '', images: ['aGVsbG8='] },
    ])
  })

  it('keeps the streamed text when the result has none, and the answer of a cancelled run only if written', async () => {
    const { studio, frame } = await readyStore()
    fake.reply('studio_chat', { run_id: 'r1' })
    await studio.sendChat('one')
    studio.onLabEvent(ev('studio.token', 'r1', { seq: 0, text: 'streamed' }))
    studio.onLabEvent(ev('studio.done', 'r1', { kind: 'chat', result: { done_reason: 'stop' }, stats: { generated_tokens: 1 } }))
    expect(studio.conversation.at(-1)).toMatchObject({ role: 'assistant', content: 'streamed', state: 'done', doneReason: 'stop' })

    fake.reply('studio_chat', { run_id: 'r2' })
    await studio.sendChat('two')
    studio.onLabEvent(ev('studio.failed', 'r2', { kind: 'chat', code: 'cancelled' }))
    expect(studio.conversation.map((m) => m.role)).toEqual(['user', 'assistant', 'user'])
    expect(studio.chatError).toBeNull()

    fake.reply('studio_chat', { run_id: 'r3' })
    await studio.sendChat('three')
    studio.onLabEvent(ev('studio.token', 'r3', { seq: 0, text: 'half' }))
    studio.onLabEvent(ev('studio.failed', 'r3', { kind: 'chat', code: 'cancelled' }))
    frame()
    expect(studio.conversation.at(-1)).toMatchObject({ content: 'half', state: 'stopped', error: null, doneReason: 'cancelled' })
  })

  it('never sends a failed or empty answer back to the model', async () => {
    const { studio } = await readyStore()
    fake.reply('studio_chat', { run_id: 'r1' })
    await studio.sendChat('one')
    studio.onLabEvent(ev('studio.failed', 'r1', { kind: 'chat', code: 'context_exceeded', message: '' }))
    fake.reply('studio_chat', { run_id: 'r2' })
    await studio.sendChat('two')
    const messages = (fake.callsOf('studio_chat')[1].args as { params: { messages: { content: string }[] } }).params.messages
    expect(messages.map((m) => m.content)).toEqual(['one', 'two'])
  })

  it('asks for the published vocabulary, and once agreed remembers it and asks again with it', async () => {
    const { studio } = await readyStore()
    fake.reply('studio_chat', { run_id: 'r1' })
    await studio.sendChat('hello')
    studio.onLabEvent(ev('studio.failed', 'r1', { kind: 'chat', code: 'vocabulary_needed', message: 'needs its words' }))
    expect(studio.vocabularyNeeded).toEqual({ model: 'sha-small', sentence: 'needs its words' })
    expect(studio.chatError).toBeNull()

    fake.reply('studio_chat', { run_id: 'r2' })
    expect(await studio.usePublishedVocabulary()).toBe(true)
    expect(JSON.parse(localStorage.getItem(VOCABULARY_STORAGE_KEY)!)).toEqual({ 'sha-small': true })
    const params = (fake.callsOf('studio_chat')[1].args as { params: Record<string, unknown> }).params
    expect(params.fetch_vocabulary).toBe(true)
    expect(studio.conversation.map((m) => m.content)).toEqual(['hello'])
  })

  it('reads a stored vocabulary list safely, model names like __proto__ included', () => {
    localStorage.setItem(VOCABULARY_STORAGE_KEY, '{"__proto__": true, "constructor": true}')
    const studio = useStudioStore()
    expect(studio.chatBusy).toBe(false)
    localStorage.setItem(VOCABULARY_STORAGE_KEY, 'not json')
    setActivePinia(createPinia())
    expect(() => useStudioStore()).not.toThrow()
  })

  it('puts a late trace for an old token in a second timeline entry', async () => {
    const { studio, frame } = await readyStore()
    fake.reply('studio_chat', { run_id: 'r1' })
    await studio.sendChat('count')
    for (let seq = 0; seq < 10; seq++) studio.onLabEvent(ev('studio.token', 'r1', { seq, text: `${seq}` }))
    studio.onLabEvent(ev('studio.trace', 'r1', { seq: 0, token_id: 5, text: '0', prob: 0.5, entropy: 1 }))
    studio.onLabEvent(ev('studio.trace', 'r1', { seq: 9, token_id: 6, text: '9', prob: 0.9, entropy: 0.1 }))
    frame()
    expect(studio.timeline.filter((t) => t.seq === 0)).toHaveLength(2)
    expect(studio.timeline.filter((t) => t.seq === 9)).toEqual([expect.objectContaining({ tokenId: 6, prob: 0.9 })])
    expect(studio.latestTrace?.token_id).toBe(6)
  })
})

describe('token rates', () => {
  it('measures recent, overall and series rates', () => {
    const times = [0, 100, 200, 300, 400]
    expect(recentTokenRate(times)).toBe(10)
    expect(recentTokenRate([5])).toBe(0)
    expect(overallTokenRate(times)).toBe(10)
    expect(rateSeriesFromTimes(times, 2)).toEqual([10, 10, 10])
    expect(rateSeriesFromTimes([0, 50], 8)).toEqual([20])
    // A bad duration counts as 0 ms inside its window.
    expect(rateSeriesFromDurations([100, 100, -1, 100], 2)).toEqual([10, 20, 20])
  })
})
