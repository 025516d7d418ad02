import { beforeEach, describe, expect, it } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { YStepper } from '@/kit/navigation'
import { deferred, flushPromises } from '@/ipc/testing'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { buttonNamed, click, type } from '@/views/secrets/testing'
import { useViewTests } from '@/views/testing'
import { jobCharts, jobRowLine, trainedModel, trainingStripLine } from './jobView'
import { defaultDraft } from './rules'
import { useTrainingStore } from './trainingStore'
import TrainingView from './TrainingView.vue'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null
const { strip } = usePageStrip()

const BASES = [{ repo: 'Qwen/Qwen2.5-0.5B-Instruct', name: 'Qwen 0.5B', size_bytes: 1e9, license: 'apache-2.0', gated: false, note: '' }]
const job = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  name: id,
  kind: 'finetune',
  state: 'training',
  created_at_ms: 1,
  base: { hf_repo: 'Qwen/Qwen2.5-0.5B-Instruct' },
  progress: { step: 5, total_steps: 10, eta_ms: 120_000 },
  ...extra,
})

async function mountView(reachable = true) {
  view.reach(reachable)
  wrapper = await view.mountSettled(TrainingView)
  return wrapper
}
const text = () => document.body.textContent ?? ''
const enabled = (name: string) => buttonNamed(name).getAttribute('aria-disabled') !== 'true'
const nextEnabled = () => enabled('Next')

beforeEach(() => {
  fake
    .reply('get_status', {})
    .reply('train_list', [])
    .reply('train_bases', BASES)
    .reply('studio_models', { chat: [], pictures: [], decision: [] })
})

describe('Training page', { timeout: 30_000 }, () => {
  it('shows only the head and the service-down notice while the service is away', async () => {
    await mountView(false)
    expect(text()).toContain('Service not running')
    expect(text()).not.toContain('New training')
    expect(strip.value).toBe('Service not running')
    expect(fake.callsOf('train_list')).toHaveLength(0)
  })

  it('says nothing of the jobs in the strip until their list came, nor after it could not come', async () => {
    const list = deferred()
    fake.replyWith('train_list', () => list.promise)
    view.reach()
    wrapper = view.mount(TrainingView)
    await flushPromises()
    expect(strip.value).toBe('')
    expect(text()).not.toContain('Nothing trained yet')
    list.resolve([])
    await flushPromises()
    expect(strip.value).toBe('Nothing training')
    wrapper.unmount()

    view.freshStores()
    fake.fail('train_list', { code: 'bridge_timeout', message: 'late' })
    await mountView()
    expect(strip.value).toBe('')
    expect(text()).toContain("The kestrune service didn't answer in time. Try again in a moment.")
  })

  it('gates the data step on a usable file and blocks a file of bare prompts', async () => {
    await mountView()
    expect(text()).toContain('Nothing trained yet')
    expect(strip.value).toBe('Nothing training')
    await click('New training')
    await click('Next')
    document.querySelector<HTMLElement>('[role="radio"][value="Qwen/Qwen2.5-0.5B-Instruct"]')!.click()
    await flushPromises()
    expect(useTrainingStore().draft.baseRepo).toBe('Qwen/Qwen2.5-0.5B-Instruct')
    await click('Next')
    expect(nextEnabled()).toBe(false)

    await type('Training file', '/data/questions.txt')
    fake.reply('train_inspect', { rows: 4, valid_rows: 4, format: 'prompts', sample: '<b>what is 2+2</b>', invalid: [] })
    await click('Read it')
    expect(text()).toContain('This file holds questions with no answers')
    expect(text()).toContain('<b>what is 2+2</b>')
    expect(document.querySelector('b')?.textContent).not.toBe('what is 2+2')
    expect(nextEnabled()).toBe(false)

    fake.reply('train_inspect', {
      rows: 3,
      valid_rows: 2,
      format: 'chatml',
      invalid: [{ line: 3, reason: 'no assistant turn' }],
      sample: { messages: [{ role: 'user', content: 'hi' }, { role: 'assistant', content: 'hello' }] },
    })
    await type('Training file', '/data/chats.jsonl')
    expect(text()).toContain("Read the file to see what's in it before going on.")
    await click('Read it')
    expect(text()).toContain('Line 3')
    expect(text()).toContain('no assistant turn')
    expect(nextEnabled()).toBe(true)
  })

  it('proposes the name however the naming step is reached, and never replaces a typed one', async () => {
    await mountView()
    const training = useTrainingStore()
    Object.assign(training.draft, { baseSource: 'repo', baseRepo: 'Qwen/Qwen2.5-0.5B-Instruct' })
    await click('New training')
    wrapper!.findComponent(YStepper).vm.$emit('update:modelValue', 5)
    await flushPromises()
    expect(training.draft.name).toBe('qwen2.5-0.5b-instruct-tuned')

    training.draft.name = 'mine'
    wrapper!.findComponent(YStepper).vm.$emit('update:modelValue', 4)
    await flushPromises()
    await click('Next')
    expect(training.draft.name).toBe('mine')
    expect(text()).toContain('Read the training file on the Data step first.')
    expect(enabled('Start training')).toBe(false)
  })

  it('starts a training, resets the draft and opens the job, loading its history once', async () => {
    await mountView()
    const training = useTrainingStore()
    Object.assign(training.draft, { baseSource: 'repo', baseRepo: 'Qwen/Qwen2.5-0.5B-Instruct', datasetPath: '/d.jsonl', name: 'bot' })
    fake.reply('train_inspect', { rows: 3, valid_rows: 3, format: 'chatml' })
    await training.inspect()
    fake
      .reply('train_start', { job: job('j1', { name: 'bot', state: 'queued' }) })
      .reply('train_get', { job: job('j1', { name: 'bot' }), metrics: { steps: [[1, 2, 0, 1e-4, 1, 10, 5]], evals: [] }, log: ['go'] })
    await click('New training')
    wrapper!.findComponent(YStepper).vm.$emit('update:modelValue', 5)
    await flushPromises()
    await click('Start training')

    expect(fake.callsOf('train_start')[0].args).toEqual({
      params: {
        kind: 'finetune',
        name: 'bot',
        base: { hf_repo: 'Qwen/Qwen2.5-0.5B-Instruct' },
        dataset: { path: '/d.jsonl', val_fraction: 0.05 },
        export: { quantization: 'q8_0' },
      },
    })
    expect(training.draft).toEqual(defaultDraft())
    expect(fake.callsOf('train_get')).toHaveLength(1)
    expect(text()).toContain('Training progress')
    expect(text()).toContain('Step 5 of 10')
    expect(document.querySelectorAll('.line-chart')).toHaveLength(4)
    expect(strip.value).toBe('Training bot · step 5 of 10 · about 2 min left')

    // Choosing the row of the job already open does not load it again.
    document.querySelector<HTMLElement>('.training__row')!.click()
    await flushPromises()
    expect(fake.callsOf('train_get')).toHaveLength(1)
  })

  it.each([
    [true, { removed: true }, false],
    [false, { removed: false }, true],
  ])('removes a finished job with "also delete" %s', async (keepBox, reply, detailStays) => {
    fake
      .reply('train_list', [job('j1', { state: 'done' })])
      .reply('train_get', { job: job('j1', { state: 'done' }), metrics: {}, log: [] })
      .reply('train_rm', reply)
    await mountView()
    document.querySelector<HTMLElement>('.training__row')!.click()
    await flushPromises()
    await click('Remove')
    expect(text()).toContain('It leaves the list. A model it already added to this computer stays.')
    if (!keepBox) document.querySelector<HTMLElement>('[role="alertdialog"] [role="checkbox"]')!.click()
    await flushPromises()
    await click('Remove')
    expect(fake.callsOf('train_rm')[0].args).toEqual({ jobId: 'j1', deleteFiles: keepBox })
    expect(document.querySelector('.job') !== null).toBe(detailStays)
  })

  it('shows a failed history load with no charts, while state events still move the badge', async () => {
    fake.reply('train_list', [job('j1')]).fail('train_get', { code: 'bridge_timeout', message: 'late' })
    await mountView()
    document.querySelector<HTMLElement>('.training__row')!.click()
    await flushPromises()
    expect(text()).toContain("The kestrune service didn't answer in time.")
    expect(document.querySelectorAll('.job .line-chart')).toHaveLength(0)
    useTrainingStore().onLabEvent({ event: 'train.state', job: job('j1', { state: 'stopped' }) })
    await flushPromises()
    expect(document.querySelector('.job .y-badge')?.textContent?.trim()).toBe('Stopped')
    expect(buttonNamed('Resume')).toBeTruthy()
  })

  it('shows a finished data check as checked, with its data summary', async () => {
    const check = job('c1', {
      state: 'done',
      dry_run: true,
      dataset_stats: { train_examples: 90, val_examples: 10, trained_tokens: 500, total_tokens: 900, longest: 300, truncated: 2, skipped: 0 },
    })
    fake.reply('train_list', [check]).reply('train_get', { job: check, metrics: {}, log: [] })
    await mountView()
    document.querySelector<HTMLElement>('.training__row')!.click()
    await flushPromises()
    expect(document.querySelector('.job .y-badge')?.textContent?.trim()).toBe('Checked')
    expect(text()).toContain(
      '90 examples to learn from, 10 held back to check with; 500 of 900 tokens are answers it learns. Longest example 300 tokens; 2 will be cut short.',
    )
  })
})

describe('job words and curves', () => {
  it('smooths the loss in the view when the service sent no smoothing', () => {
    const charts = jobCharts({ steps: [[1, 2, 0], [2, NaN, 0], [3, 1, 0]], evals: [], log: [] })
    expect(charts.loss[1].points).toEqual([[1, 2], [2, 2], [3, 1.9]])
    const given = jobCharts({ steps: [[1, 2, 1.5]], evals: [[1, 3]], log: [] })
    expect(given.loss[1].points).toEqual([[1, 1.5]])
    expect(given.loss[2]).toMatchObject({ label: 'On held-back rows', dots: true })
  })

  it.each([
    [job('a', { progress: { step: 0, total_steps: 0, loss: 0 } }), ''],
    [job('a', { progress: { step: 3, total_steps: 10, loss: 1.23456, eta_ms: 30_000 } }), 'step 3 of 10 · loss 1.235 · under a minute left'],
  ])('words a job row', (j, line) => expect(jobRowLine(j)).toBe(line))

  it.each([
    [0, 'Nothing training'],
    [1, 'Nothing training · 1 job'],
    [3, 'Nothing training · 3 jobs'],
  ])('words the strip with %i finished jobs', (count, line) => expect(trainingStripLine(true, null, count)).toBe(line))

  it('gives a trained model the base’s licence when the suggestions know it', () => {
    const done = job('d', { state: 'done', result: { imported: { digest: 'sha-new', name: 'bot' }, quantization: 'q8_0', size_bytes: 5 } })
    expect(trainedModel(done, [], BASES)).toMatchObject({ digest: 'sha-new', name: 'bot', license: 'apache-2.0', trained: true })
    expect(trainedModel(done, [{ name: 'bot', digest: 'sha-new', license: 'mit' }], BASES)?.license).toBe('mit')
    expect(trainedModel(done, [], null)?.license).toBe('')
    expect(trainedModel(job('x'), [], BASES)).toBeNull()
  })
})
