import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toRaw } from 'vue'
import { deferred, flushPromises } from '@/ipc/testing'
import {
  answerBars,
  answerText,
  decideLimits,
  newQuestion,
  raskLimits,
  stateText,
  validateQuestions,
  type QuestionDraft,
  type WireQuestion,
} from './decisions'
import { useViewTests } from '@/views/testing'
import EngineCard from './EngineCard.vue'
import { GALLERY_SIZE } from './pictureSlice'
import { pictureFileName } from './pictures'
import { pictureStatusLine } from './pictureWords'
import PicturesPanel from './PicturesPanel.vue'
import { NOT_STARTED, useStudioStore } from './studioStore'

const view = useViewTests()
const fake = view.fake

const PICTURES = [
  { name: 'painter', license: 'open-rail', ready_for_owner: true, license_terms: { commercial_use: true } },
  {
    name: 'gated', license: 'gated-1', complete: true, acknowledged: false, ready_for_owner: false,
    license_terms: { name: 'Gated License', summary: 'Personal use only.', url: 'javascript:alert(1)', requires_acknowledgement: true },
  },
]

async function studioWithModels(pictures = PICTURES, decision: unknown[] = []) {
  fake.reply('studio_models', { chat: [], pictures, decision, defaults: { image: 'painter' } })
  const studio = useStudioStore()
  await studio.loadModels()
  return studio
}

beforeEach(() => {
  // Run events schedule engine reads; fake timers keep them inside their test.
  vi.useFakeTimers()
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('picture runs', () => {
  it('sends only the keys that are set, and no preview when forming is off', async () => {
    const studio = await studioWithModels()
    fake.reply('studio_image', { run_id: 'p1' })
    Object.assign(studio.pictureSettings, { prompt: '  a lighthouse ', seed: 7, showForming: false })
    expect(await studio.drawPicture()).toBe(true)
    expect(fake.callsOf('studio_image')[0].args).toEqual({
      params: { prompt: 'a lighthouse', width: 1024, height: 1024, seed: 7, model: 'painter' },
    })
  })

  it('follows progress and previews, then files the picture in a gallery of at most 24', async () => {
    const studio = await studioWithModels()
    for (let i = 0; i < GALLERY_SIZE + 1; i++) {
      fake.reply('studio_image', { run_id: `p${i}` })
      studio.pictureSettings.prompt = `picture ${i}`
      await studio.drawPicture()
      if (i === 0) {
        studio.onLabEvent({ event: 'studio.run', run_id: 'p0', kind: 'image', phase: 'decoding' })
        studio.onLabEvent({ event: 'studio.image.progress', run_id: 'p0', stage: 'denoising', step: 3, steps: 20, elapsed_ms: 10 })
        studio.onLabEvent({ event: 'studio.image.progress', run_id: 'p0', stage: 'loading_decoder', step: 0, steps: 0 })
        expect(pictureStatusLine(studio.pictureRun, studio.pictureBusy)).toBe('Loading the finisher')
        expect(studio.pictureRun.step).toBe(3)
        studio.onLabEvent({ event: 'studio.image.preview', run_id: 'p0', step: 4, steps: 20, step_ms: 50, png_base64: 'AAAA', sigma: 0.4 })
        expect(studio.pictureRun.preview?.url).toBe('data:image/png;base64,AAAA')
        expect(studio.pictureRun.chart.stepMs).toEqual([50])
      }
      studio.onLabEvent({ event: 'studio.done', run_id: `p${i}`, kind: 'image', result: { png_base64: 'BBBB', seed: i, steps: 20 }, stats: { total_ms: 900 } })
    }
    expect(studio.gallery).toHaveLength(GALLERY_SIZE)
    expect(studio.gallery[0]).toMatchObject({ key: 'p24', prompt: 'picture 24', seed: 24, totalMs: 900 })
    expect(studio.pictureBusy).toBe(false)
  })

  it('shows a start whose reply named no run as failed, and is not busy', async () => {
    const studio = await studioWithModels()
    fake.reply('studio_image', {})
    studio.pictureSettings.prompt = 'x'
    expect(await studio.drawPicture()).toBe(false)
    expect(studio.pictureBusy).toBe(false)
    expect(studio.pictureRun.phase).toBe('failed')
    expect(studio.pictureRun.error?.sentence).toBe(NOT_STARTED)
  })

  it.each([
    ['!!! ???', 7, 'picture-7.png'],
    ['One two three four five six seven eight', 1, 'one-two-three-four-five-six-1.png'],
    ['A café-style shop', 2, 'a-caf--style-shop-2.png'],
  ])('names the file of %j', (prompt, seed, name) => {
    expect(pictureFileName(prompt, seed)).toBe(name)
  })

  it('lets a model that needs its licence be chosen, keeps Draw off, and opens only https terms', async () => {
    const studio = await studioWithModels()
    studio.pictureModel = 'gated'
    studio.pictureSettings.prompt = 'a cat'
    const wrapper = view.mount(PicturesPanel)
    await flushPromises()
    const draw = wrapper.findAll('button').find((b) => b.text() === 'Draw')!
    expect(draw.attributes('aria-disabled')).toBe('true')
    expect(wrapper.get('[data-licence]').text()).toContain('gated comes with the Gated License. Personal use only.')
    await wrapper.findAll('button').find((b) => b.text() === 'Read the terms')!.trigger('click')
    await flushPromises()
    expect(fake.openedUrls).toEqual([])
    expect(wrapper.get('[data-licence]').text()).toContain("weren't opened")
  })

  it('reloads the models after accepting a licence without taking a pending navigation', async () => {
    const studio = await studioWithModels()
    studio.applyPrefill('chat', 'not-yet-here')
    fake.reply('pictures_accept_license', {})
    fake.reply('studio_models', { chat: [{ name: 'not-yet-here' }], pictures: PICTURES, decision: [] })
    await studio.acceptPictureLicense('gated', 'gated-1')
    expect(fake.callsOf('pictures_accept_license')[0].args).toEqual({ name: 'gated', license: 'gated-1' })
    expect(studio.chatModel).toBe('not-yet-here') // chosen as the only model, not by the prefill
    await studio.loadModels()
    expect(studio.tab).toBe('chat')
  })
})

describe('decision questions', () => {
  const q = (over: Partial<QuestionDraft>): QuestionDraft => ({ ...newQuestion('choice'), ...over })

  it('derives unique names from the text, trying again past a taken suffix', () => {
    const result = validateQuestions(
      [
        q({ instructions: 'Is it urgent?', options: [{ label: 'a', description: '' }, { label: 'b', description: '' }] }),
        q({ id: 'is-it-urgent-3', instructions: 'Other', options: [{ label: 'a', description: '' }, { label: 'b', description: '' }] }),
        q({ instructions: 'Is it urgent!', options: [{ label: 'a', description: '' }, { label: 'b', description: '' }] }),
      ],
      decideLimits,
    )
    expect(result.ok && result.questions.map((x) => x.id)).toEqual(['is-it-urgent', 'is-it-urgent-3', 'is-it-urgent-4'])
  })

  it('drops empty options and levels and renumbers levels', () => {
    const result = validateQuestions(
      [
        q({ instructions: 'Team?', options: [{ label: 'billing', description: '' }, { label: '', description: '' }, { label: 'tech', description: 'the techs' }] }),
        q({ type: 'score', instructions: 'Mood?', options: [{ label: '0', description: 'calm' }, { label: '1', description: '' }, { label: '2', description: 'angry' }] }),
        q({ type: 'noul', instructions: 'Today?', options: [] }),
      ],
      decideLimits,
    )
    expect(result.ok && result.questions.map((x) => x.options)).toEqual([
      [{ label: 'billing' }, { label: 'tech', description: 'the techs' }],
      [{ label: '0', description: 'calm' }, { label: '1', description: 'angry' }],
      [],
    ])
  })

  it.each([
    [[], decideLimits, -1, 'Add a question to ask.'],
    [Array.from({ length: 33 }, () => newQuestion('noul')), decideLimits, -1, 'Ask at most 32 questions at once.'],
    [[newQuestion('choice')], decideLimits, 0, 'Write the question.'],
    [[q({ instructions: 'x', options: [{ label: 'a', description: '' }] })], decideLimits, 0, 'A choice needs at least two options.'],
    [[q({ instructions: 'x', options: Array.from({ length: 21 }, (_, i) => ({ label: `o${i}`, description: '' })) })], decideLimits, 0, 'A choice can have at most 20 options.'],
    [[q({ instructions: 'x', options: [{ label: '', description: 'd' }, { label: 'b', description: '' }] })], decideLimits, 0, 'Every option needs a label.'],
    [[q({ instructions: 'x', options: [{ label: 'b', description: '' }, { label: 'b', description: '' }] })], decideLimits, 0, 'Two options are both called “b”.'],
    [[q({ type: 'score', instructions: 'x', options: Array.from({ length: 11 }, (_, i) => ({ label: `${i}`, description: `l${i}` })) })], raskLimits, 0, 'A score can have at most 10 levels.'],
    [[q({ type: 'noul', instructions: 'x', options: [{ label: 'no', description: 'wait' }, { label: 'yes', description: '' }] })], decideLimits, 0, 'Say what both “no” and “yes” mean, or neither.'],
  ])('refuses %#: %s', (drafts, limits, index, error) => {
    expect(validateQuestions(drafts as QuestionDraft[], limits)).toEqual({ ok: false, index, error })
  })

  it('accepts the larger limits of the rask head', () => {
    const many = Array.from({ length: 33 }, (_, i) => q({ type: 'noul', instructions: `q ${i}`, options: [] }))
    expect(validateQuestions(many, raskLimits).ok).toBe(true)
  })

  it('writes JSON state per head and refuses bad JSON with the reader’s sentence', () => {
    expect(stateText('json', '{ "b": 1, "a": 2 }', 'rask')).toBe('{"a":2,"b":1}')
    expect(stateText('json', '{ "b": 1, "a": 2 }', 'wuvo')).toBe('{"b": 1, "a": 2}')
    expect(stateText('text', ' as typed ', 'rask')).toBe(' as typed ')
    expect(() => stateText('json', '{"a": 1,}', 'wuvo')).toThrow('Expected a quoted string.')
  })

  it('reads answers: yes from one half, scores by level, the chosen bar', () => {
    const yesNo: WireQuestion = { id: 'q', type: 'noul', instructions: 'x', options: [] }
    expect(answerText({ type: 'noul', noul: 0.5 }, yesNo)).toBe('Yes')
    expect(answerText({ type: 'noul', noul: 0.49 }, yesNo)).toBe('No')
    expect(answerBars({ type: 'noul', probabilities: [['no', 0.3], ['yes', 0.7]] }, yesNo).map((b) => [b.label, b.chosen])).toEqual([
      ['No', false],
      ['Yes', true],
    ])
    const score: WireQuestion = { id: 's', type: 'score', instructions: 'x', options: [{ label: '0', description: 'calm' }, { label: '1', description: 'angry' }] }
    expect(answerText({ type: 'score', score: 0.8 }, score)).toBe('0.8 — angry')
    expect(answerBars({ type: 'score', score: 7, probabilities: [['0', 0.9], ['1', 0.1]] }, score).map((b) => b.chosen)).toEqual([false, true])
  })

  it('shows a problem under the text and sends nothing', async () => {
    const studio = await studioWithModels(PICTURES, [{ name: 'judge', head: 'wuvo' }])
    studio.decisionDraft.stateMode = 'json'
    studio.decisionDraft.stateText = '{"a": 1,}'
    expect(await studio.askDecision()).toBe(false)
    expect(studio.decisionProblem).toEqual({ index: -1, message: 'Expected a quoted string.' })
    expect(fake.callsOf('studio_decide')).toHaveLength(0)
  })
})

describe('the engine card', () => {
  it('reads at once, polls only while the page is visible, and reads again when it shows', async () => {
    fake.reply('studio_engine', { state: 'running', installed: true }).reply('studio_runs', [])
    let visibility = 'visible'
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility as DocumentVisibilityState)
    const wrapper = view.mount(EngineCard, { attachTo: null })
    await flushPromises()
    expect(fake.callsOf('studio_engine')).toHaveLength(1)
    visibility = 'hidden'
    await vi.advanceTimersByTimeAsync(6000)
    expect(fake.callsOf('studio_engine')).toHaveLength(1)
    visibility = 'visible'
    document.dispatchEvent(new Event('visibilitychange'))
    await flushPromises()
    expect(fake.callsOf('studio_engine')).toHaveLength(2)
    wrapper.unmount()
    await vi.advanceTimersByTimeAsync(6000)
    expect(fake.callsOf('studio_engine')).toHaveLength(2)
  })

  it('takes a poll that brings the same engine as no change, and one that moves a figure as that change alone', async () => {
    const engine = { state: 'running', installed: true, uptime_ms: 1000, slots: { chat: { model: 'm', busy: false } } }
    fake.reply('studio_engine', engine).reply('studio_runs', [])
    const studio = useStudioStore()
    await studio.loadEngine()
    const held = toRaw(studio.engine)
    const slots = toRaw(studio.engine?.slots)
    fake.reply('studio_engine', structuredClone(engine))
    await studio.loadEngine()
    expect(toRaw(studio.engine)).toBe(held)
    fake.reply('studio_engine', { ...structuredClone(engine), uptime_ms: 3000 })
    await studio.loadEngine()
    expect(studio.engine?.uptime_ms).toBe(3000)
    expect(toRaw(studio.engine?.slots)).toBe(slots)
  })

  it("says nothing is running only once the engine's run list came, and why it could not come", async () => {
    const listed = deferred()
    fake.reply('studio_engine', { state: 'running', installed: true }).reply('studio_runs', listed.promise)
    const wrapper = view.mount(EngineCard, { attachTo: null })
    await flushPromises()
    const now = () => wrapper.get('.engine-card__now').element.nextElementSibling?.textContent?.trim()
    expect(now()).toBe('Asking the engine…')
    listed.resolve([])
    await flushPromises()
    expect(now()).toBe('Nothing running.')
    wrapper.unmount()

    view.freshStores()
    fake.fail('studio_runs', { code: 'bridge_timeout', message: 'late' })
    const failed = view.mount(EngineCard, { attachTo: null })
    await flushPromises()
    expect(failed.text()).not.toContain('Nothing running.')
    expect(failed.get('.engine-card__now + .lab-error').text()).toContain("The kestrune service didn't answer in time.")
    failed.unmount()
  })

  it('says Stopped when all access is stopped, even while busy', async () => {
    fake.reply('studio_engine', { state: 'running', installed: true, kill_switch_engaged: true, busy: true }).reply('studio_runs', [])
    const wrapper = view.mount(EngineCard, { attachTo: null })
    await flushPromises()
    expect(wrapper.get('.y-status-light').text()).toBe('Stopped')
    wrapper.unmount()
  })
})
