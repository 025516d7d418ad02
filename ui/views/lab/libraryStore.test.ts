import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { UNREACHABLE_KELMAR, WITHDRAW_REFUSED, useLibraryStore } from './libraryStore'
import { initialLicense, licenseItems, licenseToSend, publishNameMessage, publishParams } from './publishForm'

let fake: FakeShell

const model = (name: string, extra: Record<string, unknown> = {}) => ({ name, digest: 'sha-1', visibility: 'private', ...extra })
const job = (id: string, state: string, extra: Record<string, unknown> = {}) => ({ id, name: 'bot', state, started_at_ms: 1, ...extra })

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => removeFakeShell())

describe('the library store', () => {
  it.each([
    [{ jobs: [], published: null, error: 'hub said no' }, 'hub said no'],
    [{ jobs: [], published: null }, UNREACHABLE_KELMAR],
    [{ jobs: [], published: [] }, null],
  ])('reads a list whose publications are %j', async (reply, message) => {
    const library = useLibraryStore()
    fake.reply('publish_list', reply)
    await library.load()
    expect(library.publishedError).toBe(message)
    expect(library.error).toBeNull()
  })

  it('keeps what it had when the list fails', async () => {
    const library = useLibraryStore()
    fake.reply('publish_list', { jobs: [job('p1', 'uploading')], published: [model('a')] })
    await library.load()
    fake.fail('publish_list', { code: 'bridge_timeout', message: 'late' })
    await library.load()
    expect(library.published?.map((m) => m.name)).toEqual(['a'])
    expect(library.activeJobs.map((j) => j.id)).toEqual(['p1'])
    expect(library.error?.sentence).toMatch(/didn't answer in time/)
  })

  it('adds the model of the first "done" event at once and reloads once', async () => {
    const library = useLibraryStore()
    fake.reply('publish_list', { jobs: [job('p1', 'uploading')], published: [model('old')] })
    await library.load()
    const reload = deferred()
    fake.replyWith('publish_list', () => reload.promise)
    library.onLabEvent({ event: 'publish.state', job: job('p1', 'done', { model: model('bot', { digest: 'sha-2' }) }) })
    expect(library.published?.map((m) => m.name)).toEqual(['bot', 'old'])
    library.onLabEvent({ event: 'publish.state', job: job('p1', 'done', { model: model('bot') }) })
    library.onLabEvent({ event: 'publish.progress', job: job('p1', 'failed') })
    expect(fake.callsOf('publish_list')).toHaveLength(2)
    expect(library.jobs.get('p1')?.state).toBe('done')
    expect(library.activeJobs).toEqual([])
    expect(library.endedJobs).toEqual([])
  })

  it('replaces a publication whose visibility changed in place', async () => {
    const library = useLibraryStore()
    fake.reply('publish_list', { jobs: [], published: [model('a'), model('b')] })
    await library.load()
    fake.reply('publish_visibility', { model: model('b', { visibility: 'public' }) })
    expect(await library.setVisibility('b', 'public')).toBe(true)
    expect(library.published?.map((m) => `${m.name}:${m.visibility}`)).toEqual(['a:private', 'b:public'])
    fake.fail('publish_visibility', { code: 'forbidden', message: 'only an owner can' })
    expect(await library.setVisibility('b', 'kelmar')).toBe(false)
    expect(library.actionError?.sentence).toBe('only an owner can')
    expect(library.busy).toBe(false)
  })

  it.each([
    [null, false],
    [{ withdrawn: false }, false],
    [{ removed: false, withdrawn: true }, false],
    [{ ok: false }, false],
    [{}, true],
    [true, true],
    [{ withdrawn: true }, true],
    [{ ok: true, removed: 1 }, true],
  ])('withdraws unless the reply %j is missing or says it failed', async (reply, done) => {
    const library = useLibraryStore()
    fake.reply('publish_list', { jobs: [], published: [model('a'), model('b')] })
    await library.load()
    fake.reply('publish_withdraw', reply)
    expect(await library.withdraw('a')).toBe(done)
    expect(library.published?.map((m) => m.name)).toEqual(done ? ['b'] : ['a', 'b'])
    expect(library.actionError?.sentence ?? null).toBe(done ? null : WITHDRAW_REFUSED)
    expect(library.busy).toBe(false)
  })

  it('stays busy until the last of two overlapping actions ends', async () => {
    const library = useLibraryStore()
    const first = deferred()
    fake.replyWith('publish_cancel', () => first.promise)
    const a = library.cancel('p1')
    fake.reply('publish_start', { job: job('p2', 'hashing') })
    const started = await library.publish({ digest: 'sha-1', name: 'bot', visibility: 'kelmar', license: 'mit' })
    expect(started?.id).toBe('p2')
    expect(library.busy).toBe(true)
    first.resolve({ job: job('p1', 'cancelled') })
    await a
    await flushPromises()
    expect(library.busy).toBe(false)
    expect(library.endedJobs.map((j) => j.id)).toEqual(['p1'])
  })
})

describe('the publish form', () => {
  it('preselects the model’s licence, listing an unknown one first, and apache-2.0 without one', () => {
    expect(initialLicense({ name: 'm', license: ' MIT ' })).toBe('mit')
    expect(initialLicense({ name: 'm', license: '' })).toBe('apache-2.0')
    expect(licenseItems({ name: 'm', license: 'Qwen-Research' }).map((i) => i.value)).toEqual([
      'qwen-research', 'apache-2.0', 'mit', 'llama3', 'gemma-terms', 'cc-by-4.0', 'cc-by-sa-4.0', 'openrail', 'other',
    ])
    expect(licenseItems({ name: 'm', license: 'mit' }).at(-1)).toEqual({ value: 'other', label: 'Another license…' })
    expect(licenseToSend('other', '  BSD-3-Clause ')).toBe('bsd-3-clause')
    expect(licenseToSend('other', ' ')).toBe('')
  })

  it.each([
    ['', 'Give it a name.'],
    ['Bot', 'Use lowercase letters, digits, dots and dashes.'],
    [' bot ', null],
  ])('checks the name %j', (name, message) => expect(publishNameMessage(name)).toBe(message))

  it('sends the optional facts only when the model has them', () => {
    const form = { name: ' bot ', visibility: 'kelmar', license: 'mit', description: '  ' }
    expect(publishParams({ name: 'm', digest: 'sha', context_len: 0, family: '' }, form)).toEqual({
      digest: 'sha', name: 'bot', visibility: 'kelmar', license: 'mit',
    })
    const full = { name: 'm', digest: 'sha', family: 'qwen2', architecture: 'qwen2', quantization: 'Q8_0', context_len: 32768 }
    expect(publishParams(full, { ...form, description: ' Helps. ' })).toEqual({
      digest: 'sha', name: 'bot', visibility: 'kelmar', license: 'mit', description: 'Helps.',
      family: 'qwen2', architecture: 'qwen2', quantization: 'Q8_0', context_len: 32768,
    })
  })
})
