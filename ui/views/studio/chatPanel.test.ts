import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { flushPromises } from '@/ipc/testing'
import { useViewTests } from '@/views/testing'
import ChatPanel from './ChatPanel.vue'
import { candidateBars, chatModelLabel, messageFooter } from './chatWords'
import { layerKind, rollingLayerScale, traceLayout } from './networkTrace'
import { useStudioStore } from './studioStore'
import TokenTimeline from './TokenTimeline.vue'
import type { ChatMessage } from './types'

const view = useViewTests()
const fake = view.fake

async function mountWith(models: unknown) {
  fake.reply('studio_models', models)
  const studio = useStudioStore()
  await studio.loadModels()
  const wrapper = view.mount(ChatPanel)
  await flushPromises()
  return { studio, wrapper }
}

describe('ChatPanel', () => {
  it('disables the composer without chat models and says why', async () => {
    const { wrapper } = await mountWith({ chat: [], pictures: [], decision: [] })
    expect(wrapper.text()).toContain("There's no chat model on this computer yet.")
    expect(wrapper.text()).toContain('Choose a model to start a conversation.')
  })

  it('shows a thread with the model as author, and renders model output as text', async () => {
    const { studio, wrapper } = await mountWith({ chat: [{ name: 'small', digest: 'd1' }] })
    fake.reply('studio_chat', { run_id: 'r1' })
    await studio.sendChat('hi')
    studio.onLabEvent({ event: 'studio.done', run_id: 'r1', kind: 'chat', result: { message: '<b>bold</b>', done_reason: 'stop' } })
    await flushPromises()
    const messages = wrapper.findAll('.y-message')
    expect(messages.map((m) => m.text())).toEqual([expect.stringContaining('You'), expect.stringContaining('small')])
    expect(wrapper.find('.y-message b').exists()).toBe(false)
    expect(wrapper.text()).toContain('<b>bold</b>')
    expect(wrapper.text()).toContain('Finished its answer')
  })

  it('keeps each answer under the model that wrote it when another model is picked', async () => {
    const { studio, wrapper } = await mountWith({ chat: [{ name: 'small', digest: 'd1' }, { name: 'Large one', digest: 'd2' }] })
    const answer = async (runId: string, end: Record<string, unknown>) => {
      fake.reply('studio_chat', { run_id: runId })
      await studio.sendChat('hi')
      studio.onLabEvent({ event: end.event as string, run_id: runId, ...end })
      await flushPromises()
    }
    await answer('r1', { event: 'studio.done', kind: 'chat', result: { message: 'one', done_reason: 'stop' } })
    studio.chatModel = 'd2'
    await flushPromises()
    await answer('r2', { event: 'studio.failed', kind: 'chat', code: 'internal', message: 'broke' })
    studio.chatModel = 'd1'
    await flushPromises()

    const shown = wrapper.findAll('.y-message').map((m) => [m.get('.y-message__author').text(), m.get('.y-avatar').text()])
    expect(shown).toEqual([['You', 'YO'], ['small', 'SM'], ['You', 'YO'], ['Large one', 'LO']])
    // What is sent back to the model stays role and content.
    expect((fake.callsOf('studio_chat')[1].args as { params: { messages: unknown } }).params.messages).toEqual([
      { role: 'user', content: 'hi' }, { role: 'assistant', content: 'one' }, { role: 'user', content: 'hi' },
    ])
  })
})

describe('chat words', () => {
  const message = (over: Partial<ChatMessage>): ChatMessage => ({
    key: 't1', role: 'assistant', content: 'x', images: [], state: 'done', stats: null, doneReason: 'stop', error: null, at: 0, model: 'm', ...over,
  })
  it.each([
    [message({ state: 'stopped', doneReason: 'cancelled' }), 'You stopped it'],
    [message({ stats: { tokens_per_second: 12.34, generated_tokens: 20, total_ms: 1500, engine: 'mlx' } }), '12.3 tok/s · 20 tokens · 1.5 s · Apple MLX · Finished its answer'],
    [message({ state: 'failed', error: { sentence: 'Broke.', remedy: 'none' } }), 'Broke.'],
  ])('footer of %o', (m, footer) => {
    expect(messageFooter(m)).toBe(footer)
  })

  it('labels models with their details', () => {
    expect(chatModelLabel({ name: 'm', quantization: 'q4', context_len: 8192, vision: true, trained: true })).toBe(
      'm — q4 · 8K context · sees pictures · trained here',
    )
    expect(chatModelLabel({ name: 'plain', context_len: 512 })).toBe('plain — 512 context')
  })

  it('adds a token chosen outside the top list, and the rest', () => {
    const { bars, rest } = candidateBars({
      position: 0, token_id: 9, text: 'z', prob: 0.05, entropy: 1, layers: null, step_ms: 1,
      top: [{ id: 1, text: 'a', prob: 0.6 }, { id: 2, text: 'b', prob: 0.2 }],
    })
    expect(bars.at(-1)).toEqual({ id: 9, text: 'z', prob: 0.05, chosen: true, outside: true })
    expect(rest).toBeCloseTo(0.15)
  })
})

describe('the layer view', () => {
  it('reads layer kinds with experts after a plus', () => {
    expect(layerKind(['linear+moe'], 0)).toEqual({ mixer: 'linear', experts: true })
    expect(layerKind(['Full_Attention'], 0)).toEqual({ mixer: 'attention', experts: false })
    expect(layerKind(['moe'], 0)).toEqual({ mixer: 'other', experts: true })
    expect(layerKind([], 3)).toEqual({ mixer: 'other', experts: false })
  })

  it('lights a layer at its largest change of the recent tokens fully', () => {
    const scale = rollingLayerScale(2, 3)
    expect([...scale.push([1, 4])]).toEqual([1, 1])
    expect([...scale.push([2, 2])]).toEqual([1, 0.5])
    expect([...scale.push([NaN, -1])]).toEqual([0, 0])
  })

  it('lays out its boxes and columns', () => {
    const layout = traceLayout(600, 200, 10)
    expect(layout.input).toEqual({ x: 8, y: 8, width: 72, height: 184 })
    expect(layout.output.x).toBe(600 - 8 - 72)
    expect(layout.bars).toHaveLength(10)
  })
})

describe('TokenTimeline', () => {
  it('shows the last tokens with a count of the earlier ones and inspects on focus', async () => {
    const tokens = Array.from({ length: 5 }, (_, seq) => ({ seq, tokenId: null, text: `t${seq}`, prob: seq % 2 ? 0.95 : null, entropy: null, top: [] }))
    const wrapper = mount(TokenTimeline, { props: { tokens, max: 3 } })
    expect(wrapper.text()).toContain('2 earlier…')
    const buttons = wrapper.findAll('button')
    expect(buttons.map((b) => b.attributes('aria-label'))).toEqual(['t2', 't3, 95% likely', 't4'])
    await buttons[1].trigger('focus')
    expect(wrapper.emitted('inspect')![0][0]).toMatchObject({ seq: 3 })
  })
})

describe('the Model select', () => {
  it('offers every chat model in the order listed, by digest or else name, with its details', async () => {
    const chat = [
      { name: 'small', digest: 'd1', quantization: 'Q4_K_M', context_len: 8192, size_bytes: 4_700_000_000 },
      { name: 'plain' },
      { name: 'eyes', digest: 'd3', vision: true, trained: true },
    ]
    const { wrapper } = await mountWith({ chat, pictures: [], decision: [] })
    const items = wrapper.findComponent({ name: 'YSelect' }).props('items') as { value: string; label: string }[]
    expect(items.map(({ value, label }) => ({ value, label }))).toEqual([
      { value: 'd1', label: 'small — Q4_K_M · 8K context · 4.7 GB' },
      { value: 'plain', label: 'plain' },
      { value: 'd3', label: 'eyes — sees pictures · trained here' },
    ])
    expect(wrapper.get('.y-select__value').text()).toBe('small — Q4_K_M · 8K context · 4.7 GB')
  })
})
