import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { isReactive } from 'vue'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import {
  buildTrainStart,
  defaultDraft,
  hyperPatch,
  proposedName,
  validateDraft,
  type TrainingDraft,
} from './rules'
import { slugModelName } from '@/views/lab/records'
import { MAX_LOG_LINES, useTrainingStore } from './trainingStore'

let fake: FakeShell

const job = (id: string, extra: Record<string, unknown> = {}) => ({ id, name: id, state: 'training', created_at_ms: 1, ...extra })
const point = (step: number, loss = 1) => [step, loss, 0, 0.0002, 1, 100, 50]

/** A store whose live batches apply when the test says so. */
function readyStore() {
  const training = useTrainingStore()
  const frames: (() => void)[] = []
  training.setScheduleForTest((run) => frames.push(run))
  return { training, frame: () => frames.splice(0).forEach((run) => run()) }
}

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => removeFakeShell())

describe('the training store', () => {
  it('keeps live points that arrive during the history load after it, without duplicates or steps out of order', async () => {
    const { training, frame } = readyStore()
    training.onLabEvent({ event: 'train.metric', id: 'j1', point: point(1) })
    frame()
    expect(training.seriesOf('j1')).toBeUndefined()

    const history = deferred()
    fake.replyWith('train_get', () => history.promise)
    const opened = training.open('j1')
    training.onLabEvent({ event: 'train.metric', id: 'j1', point: point(3) })
    training.onLabEvent({ event: 'train.metric', id: 'j1', point: point(4) })
    training.onLabEvent({ event: 'train.metric', id: 'j1', point: point(2) })
    training.onLabEvent({ event: 'train.eval', id: 'j1', step: 3, val_loss: 0.5 })
    training.onLabEvent({ event: 'train.log', id: 'j1', message: 'live line' })
    frame()
    history.resolve({
      job: job('j1'),
      metrics: { steps: [point(1), point(2), point(3)], evals: [[2, 0.9], [3, 0.8]] },
      log: ['first', { level: 'warn', message: 'second' }],
    })
    await opened

    const entry = training.seriesOf('j1')!
    expect(entry.steps.map((p) => p[0])).toEqual([1, 2, 3, 4])
    expect(entry.evals).toEqual([[2, 0.9], [3, 0.8]])
    expect(entry.log).toEqual([
      { level: 'info', message: 'first' },
      { level: 'warn', message: 'second' },
      { level: 'info', message: 'live line' },
    ])

    const before = training.seriesVersion
    training.onLabEvent({ event: 'train.metric', id: 'j1', point: point(4) })
    training.onLabEvent({ event: 'train.eval', id: 'j1', step: 3, val_loss: 0.1 })
    frame()
    expect(training.seriesVersion).toBe(before)
    training.onLabEvent({ event: 'train.eval', id: 'j1', step: 5, val_loss: 0.4 })
    training.onLabEvent({ event: 'train.metric', id: 'j1', point: point(5) })
    frame()
    expect(training.seriesVersion).toBe(before + 1)
    expect(entry.steps.map((p) => p[0])).toEqual([1, 2, 3, 4, 5])
    expect(entry.evals.at(-1)).toEqual([5, 0.4])
  })

  it('loads a job’s history once per opening, and again after closing without doubling the log', async () => {
    const { training } = readyStore()
    fake.reply('train_get', { job: job('j1'), metrics: { steps: [point(1)], evals: [] }, log: ['a', 'b'] })
    await Promise.all([training.open('j1'), training.open('j1')])
    expect(fake.callsOf('train_get')).toHaveLength(1)
    training.close()
    await training.open('j1')
    expect(fake.callsOf('train_get')).toHaveLength(2)
    expect(training.seriesOf('j1')!.log.map((l) => l.message)).toEqual(['a', 'b'])
  })

  it('keeps the shown log while a reopening loads, and after it fails, with the failure shown', async () => {
    const { training, frame } = readyStore()
    fake.reply('train_get', { job: job('j1'), metrics: { steps: [], evals: [] }, log: ['a', 'b'] })
    await training.open('j1')
    training.close()
    const messages = () => training.seriesOf('j1')!.log.map((l) => l.message)

    const history = deferred()
    fake.replyWith('train_get', () => history.promise)
    const reopened = training.open('j1')
    expect(messages()).toEqual(['a', 'b'])
    training.onLabEvent({ event: 'train.log', id: 'j1', message: 'c' })
    frame()
    expect(messages()).toEqual(['a', 'b', 'c'])
    history.reject({ code: 'bridge_timeout', message: '' })
    await reopened
    expect(messages()).toEqual(['a', 'b', 'c'])
    expect(training.detailError?.sentence).toContain("didn't answer in time")

    const again = deferred()
    fake.replyWith('train_get', () => again.promise)
    training.close()
    const last = training.open('j1')
    training.onLabEvent({ event: 'train.log', id: 'j1', message: 'd' })
    frame()
    again.resolve({ job: job('j1'), metrics: { steps: [], evals: [] }, log: ['a', 'b', 'c'] })
    await last
    expect(messages()).toEqual(['a', 'b', 'c', 'd'])
  })

  it('drops the oldest log line at the 501st', async () => {
    const { training, frame } = readyStore()
    fake.reply('train_get', { job: job('j1'), metrics: { steps: [], evals: [] }, log: [] })
    await training.open('j1')
    for (let i = 1; i <= MAX_LOG_LINES + 1; i++) training.onLabEvent({ event: 'train.log', id: 'j1', message: `line ${i}` })
    frame()
    const log = training.seriesOf('j1')!.log
    expect(log).toHaveLength(MAX_LOG_LINES)
    expect(log[0].message).toBe('line 2')
    expect(log.at(-1)!.message).toBe(`line ${MAX_LOG_LINES + 1}`)
  })

  it('lists plain records newest first, ties and undated jobs in the service\'s order, and follows a job\'s new state', async () => {
    const { training } = readyStore()
    fake.reply('train_list', [
      job('old', { created_at_ms: 1 }),
      job('tie1', { created_at_ms: 5 }),
      job('undated', { created_at_ms: undefined }),
      job('tie2', { created_at_ms: 5 }),
      job('new', { created_at_ms: 9 }),
      job('tie3', { created_at_ms: 5 }),
    ])
    await training.load()
    expect(training.jobList.map((j) => j.id)).toEqual(['new', 'tie1', 'tie2', 'tie3', 'old', 'undated'])
    expect(training.jobList.some(isReactive)).toBe(false)

    const listed = training.jobList
    training.onLabEvent({ event: 'train.state', job: job('tie2', { created_at_ms: 5, state: 'done' }) })
    expect(training.jobList).not.toBe(listed)
    expect(training.jobList.map((j) => `${j.id}:${j.state}`)).toEqual([
      'new:training', 'tie1:training', 'tie2:done', 'tie3:training', 'old:training', 'undated:training',
    ])
    expect(training.runningJob?.id).toBe('new')
  })

  it('replaces the jobs on load, forgetting the selected one the service no longer lists, and keeps them on failure', async () => {
    const { training } = readyStore()
    fake.reply('train_list', [job('a', { created_at_ms: 1 }), job('b', { created_at_ms: 2, state: 'done' })])
    await training.load()
    expect(training.jobList.map((j) => j.id)).toEqual(['b', 'a'])
    expect(training.runningJob?.id).toBe('a')
    fake.reply('train_get', { job: job('a'), metrics: {}, log: [] })
    await training.open('a')

    fake.reply('train_list', [job('b', { created_at_ms: 2, state: 'done' })])
    await training.load()
    expect([...training.jobs.keys()]).toEqual(['b'])
    expect(training.selectedId).toBeNull()
    expect(training.runningJob).toBeNull()

    fake.fail('train_list', { code: 'bridge_disconnected', message: 'not connected' })
    await training.load()
    expect([...training.jobs.keys()]).toEqual(['b'])
    expect(training.error?.remedy).toBe('status')
  })

  it.each([
    [true, { removed: true }, true, false],
    [false, { removed: false }, false, true],
  ])('removes with deleteFiles %s: reply %j', async (deleteFiles, reply, removed, stillThere) => {
    const { training } = readyStore()
    fake.reply('train_list', [job('a', { state: 'done' })]).reply('train_get', { job: job('a', { state: 'done' }) })
    await training.load()
    await training.open('a')
    fake.reply('train_rm', reply)
    expect(await training.remove('a', deleteFiles)).toBe(removed)
    expect(fake.callsOf('train_rm')[0].args).toEqual({ jobId: 'a', deleteFiles })
    expect(training.jobs.has('a')).toBe(stillThere)
    expect(training.selectedId).toBe(stillThere ? 'a' : null)
    expect(training.seriesOf('a') !== undefined).toBe(stillThere)
  })

  it('reads the draft’s file, and the report stops counting once the path changes', async () => {
    const { training } = readyStore()
    expect(await training.inspect()).toBeNull()
    expect(fake.calls).toHaveLength(0)
    fake.reply('train_inspect', { rows: 10, valid_rows: 9, format: 'chatml' })
    training.draft.datasetPath = '  /data/chats.jsonl '
    training.draft.datasetFormat = 'sharegpt'
    await training.inspect()
    expect(fake.callsOf('train_inspect')[0].args).toEqual({ params: { path: '/data/chats.jsonl', format: 'sharegpt' } })
    expect(training.reportCurrent).toBe(true)
    training.draft.datasetPath = '/data/other.jsonl'
    expect(training.reportCurrent).toBe(false)

    training.draft.kind = 'distill'
    training.draft.promptsPath = '/data/prompts.txt'
    await training.inspect()
    expect(fake.callsOf('train_inspect')[1].args).toEqual({ params: { path: '/data/prompts.txt', format: 'prompts' } })
  })

  it('starts: a data check notes its job and keeps the draft; a failure keeps the service’s sentence', async () => {
    const { training } = readyStore()
    Object.assign(training.draft, { baseRepo: 'Qwen/Qwen2.5-0.5B-Instruct', datasetPath: '/d.jsonl', name: 'bot' })
    fake.reply('train_start', { job: job('chk', { dry_run: true }) })
    const started = await training.start(true)
    expect(started?.id).toBe('chk')
    expect(training.checkJobId).toBe('chk')
    expect(fake.callsOf('train_start')[0].args).toEqual({ params: buildTrainStart(training.draft, true) })
    expect(training.jobs.get('chk')).toBeTruthy()

    fake.fail('train_start', { code: 'invalid_params', message: 'base not found' })
    expect(await training.start(false)).toBeNull()
    expect(training.startError?.sentence).toBe('base not found')
    training.resetDraft()
    expect(training.draft).toEqual(defaultDraft())
    expect(training.checkJobId).toBeNull()
  })
})

const draftWith = (patch: Partial<TrainingDraft>, hyper: Record<string, unknown> = {}): TrainingDraft => {
  const d = { ...defaultDraft(), baseRepo: 'Qwen/Qwen2.5-0.5B-Instruct', datasetPath: '/d.jsonl', name: 'bot', ...patch }
  Object.assign(d.hyper, hyper)
  return d
}

describe('the training form rules', () => {
  it.each([
    ['a valid fine-tune', {}, {}, []],
    ['no base', { baseRepo: ' ' }, {}, ['base: Choose a base model.']],
    ['a bad repository', { baseRepo: 'qwen' }, {}, ['base: A Hugging Face model is written owner/name, like Qwen/Qwen2.5-0.5B-Instruct.']],
    ['no folder', { baseSource: 'folder' as const }, {}, ['base: Choose the folder the base model is in.']],
    ['no file', { datasetPath: '' }, {}, ['data: Choose the file to train on.']],
    ['a distillation without teacher or prompts', { kind: 'distill' as const }, {}, [
      'data: Choose the teacher model.',
      'data: Choose the file of prompts for the teacher.',
    ]],
    ['half held back', { valFraction: 0.5 }, {}, ['settings: Hold back less than half of the data for checking.']],
    ['a learning rate of 1', {}, { learning_rate: 1 }, ['settings: The learning rate must be between 0 and 1.']],
    ['a fractional pass count', {}, { epochs: 2.5 }, ['settings: Passes over the data takes a whole number, 1 or more.']],
    ['no pass at all', {}, { epochs: 0 }, ['settings: Train for at least one pass over the data.']],
    ['a fractional longest example', {}, { max_seq_length: 200.5 }, ['settings: Longest example takes a whole number, 128 or more.']],
    ['a cleared rank', {}, { lora_rank: null }, ['settings: The adapter rank must be at least 1.']],
    ['a negative seed', {}, { seed: -1 }, ['settings: Seed takes a whole number, 0 or more.']],
    ['a fractional check interval', {}, { eval_interval: 0.5 }, ['settings: Check every takes a whole number, 0 or more.']],
    ['a distillation asking for no answers', { kind: 'distill' as const, teacher: 'sha-t', promptsPath: '/p.txt', samplesPerPrompt: 0, teacherMaxTokens: 8 }, {}, [
      'data: Longest answer takes a whole number, 16 or more.',
      'data: Answers per prompt takes a whole number, 1 or more.',
    ]],
    ['a cleared warm-up', {}, { warmup_fraction: null }, ['settings: The warm-up share must be from 0 to 0.5.']],
    ['no batch', {}, { batch_size: 0 }, ['settings: Batch size and accumulation must both be at least 1.']],
    ['a bad name', { name: '-Bot' }, {}, ['output: Name the model with lowercase letters, digits, dots and dashes — for example support-bot.']],
  ])('validates %s', (_what, patch, hyper, expected) => {
    expect(validateDraft(draftWith(patch, hyper)).map((p) => `${p.step}: ${p.message}`)).toEqual(expected)
  })

  it('builds a fine-tune start, with and without changed hyper-parameters', () => {
    expect(buildTrainStart(draftWith({ name: ' bot ', baseRepo: ' Qwen/Qwen2.5-0.5B-Instruct ' }), true)).toEqual({
      kind: 'finetune',
      name: 'bot',
      base: { hf_repo: 'Qwen/Qwen2.5-0.5B-Instruct' },
      dataset: { path: '/d.jsonl', val_fraction: 0.05 },
      export: { quantization: 'q8_0' },
      dry_run: true,
    })
    const changed = draftWith(
      { baseSource: 'folder', baseFolder: '/m/qwen/', datasetFormat: 'alpaca', valFraction: 0, quantization: 'f16' },
      { epochs: 5, lora_targets: ['q_proj', 'v_proj'] },
    )
    expect(buildTrainStart(changed, false)).toEqual({
      kind: 'finetune',
      name: 'bot',
      base: { local_dir: '/m/qwen/' },
      dataset: { path: '/d.jsonl', format: 'alpaca' },
      export: { quantization: 'f16' },
      hyper: { epochs: 5, lora_targets: ['q_proj', 'v_proj'] },
    })
  })

  it('builds a distillation: no file path or format, never a dry run, instructions only when given', () => {
    const d = draftWith({ kind: 'distill', teacher: 'sha-big', promptsPath: ' /p.txt ', datasetFormat: 'chatml', teacherSystem: '  ' })
    const built = buildTrainStart(d, true)
    expect(built).toEqual({
      kind: 'distill',
      name: 'bot',
      base: { hf_repo: 'Qwen/Qwen2.5-0.5B-Instruct' },
      dataset: { path: '', val_fraction: 0.05 },
      export: { quantization: 'q8_0' },
      distill: { teacher: 'sha-big', prompts_path: '/p.txt', max_tokens: 1024, temperature: 0.7, samples_per_prompt: 1 },
    })
    d.teacherSystem = ' Be brief. '
    expect((buildTrainStart(d, false).distill as Record<string, unknown>).system).toBe('Be brief.')
  })

  it('compares target lists item by item, so one target named "a,b" differs from "a" and "b"', () => {
    expect(hyperPatch(defaultDraft().hyper)).toEqual({})
    const base = defaultDraft().hyper
    const joined = { ...base, lora_targets: ['q_proj,k_proj', 'v_proj', 'o_proj'] }
    expect(hyperPatch(joined)).toEqual({ lora_targets: ['q_proj,k_proj', 'v_proj', 'o_proj'] })
    const listed = { ...base, lora_targets: ['q_proj', 'k_proj', 'v_proj', 'o_proj'] }
    expect(hyperPatch(listed)).toEqual({})
    const patch = hyperPatch({ ...base, lora_targets: ['x'] })
    ;(patch.lora_targets as string[]).push('y')
    expect(base.lora_targets).toEqual(['q_proj', 'k_proj', 'v_proj', 'o_proj'])
  })

  it.each([
    ['Qwen/Qwen2.5-0.5B-Instruct', 'qwen-qwen2.5-0.5b-instruct'],
    ['--A..B--', 'a..b'],
    ['x'.repeat(70), 'x'.repeat(64)],
  ])('slugs %s', (input, slug) => expect(slugModelName(input)).toBe(slug))

  it.each([
    [{ baseRepo: 'Qwen/Qwen2.5-0.5B-Instruct' }, 'qwen2.5-0.5b-instruct-tuned'],
    [{ baseRepo: 'Qwen/Qwen2.5-0.5B-Instruct', kind: 'distill' as const }, 'qwen2.5-0.5b-instruct-distilled'],
    [{ baseSource: 'folder' as const, baseFolder: '/Users/me/models/Llama-3/' }, 'llama-3-tuned'],
  ])('proposes a name from %j', (patch, name) => expect(proposedName(draftWith(patch))).toBe(name))
})

describe('live events', () => {
  it('stores a train.state job at once and ignores other events', async () => {
    const { training } = readyStore()
    training.onLabEvent({ event: 'train.state', job: job('n1', { state: 'queued' }) })
    training.onLabEvent({ event: 'train.other', id: 'n1' })
    await flushPromises()
    expect(training.jobs.get('n1')?.state).toBe('queued')
  })
})
