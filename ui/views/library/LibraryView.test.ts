import { beforeEach, describe, expect, it } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { deferred, flushPromises } from '@/ipc/testing'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { buttonNamed, click, dialog, dialogTitle, type } from '@/views/secrets/testing'
import { useTrainingStore } from '@/views/training/trainingStore'
import { useViewTests } from '@/views/testing'
import { chatModelDetails } from './libraryView'
import { WITHDRAW_REFUSED } from '@/views/lab/libraryStore'
import LibraryView from './LibraryView.vue'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null
const { strip } = usePageStrip()

const MODELS = {
  chat: [
    { name: 'Qwen2.5 0.5B Instruct', digest: 'sha-q', family: 'qwen2', quantization: 'Q8_0', context_len: 32768, size_bytes: 5e8, license: 'Qwen-Research', trained: true },
  ],
  pictures: [{ name: 'painter', license: 'openrail', ready_for_owner: false, complete: true, catalog_verified: true, size_bytes: 2e9 }],
  decision: [],
}
const published = (name: string, visibility: string, extra: Record<string, unknown> = {}) => ({
  name,
  digest: 'sha-q',
  visibility,
  status: 'published',
  published_at_unix: 0,
  created_at_unix: 1_700_000_000,
  ...extra,
})

async function mountView(reachable = true) {
  view.reach(reachable)
  wrapper = await view.mountSettled(LibraryView)
  return wrapper
}
const text = () => (document.body.textContent ?? '').replace(/\s+/g, ' ')
const enabled = (name: string) => buttonNamed(name).getAttribute('aria-disabled') !== 'true'

beforeEach(() => {
  fake.reply('get_status', {}).reply('studio_models', MODELS)
})

describe('Library page', { timeout: 30_000 }, () => {
  it('asks the Kelmar, then says it could not be reached in the service’s words', async () => {
    const list = deferred()
    fake.replyWith('publish_list', () => list.promise)
    await mountView()
    expect(text()).toContain('Asking your Kelmar…')
    list.resolve({ jobs: [], published: null, error: 'hub unreachable' })
    await flushPromises()
    expect(text()).toContain("Couldn't ask your Kelmar what you've published: hub unreachable")
    expect(strip.value).toBe('2 models on this computer')
  })

  it('counts the models in the strip only once their list came', async () => {
    const models = deferred()
    fake.replyWith('studio_models', () => models.promise).reply('publish_list', { jobs: [], published: [] })
    await mountView()
    expect(strip.value).toBe('0 published')
    expect(text()).not.toContain('No models on this computer yet')
    models.resolve({ chat: [], pictures: [], decision: [] })
    await flushPromises()
    expect(strip.value).toBe('0 models on this computer · 0 published')
    expect(text()).toContain('No models on this computer yet')
  })

  it('lists local models with their details and publications, and disables an unready picture model', async () => {
    fake.reply('publish_list', {
      jobs: [{ id: 'p1', name: 'bot', state: 'uploading', visibility: 'kelmar', started_at_ms: 1, sent_bytes: 5e8, total_bytes: 1e9, bytes_per_second: 2e6, eta_ms: 120_000 }],
      published: [published('mine', 'private'), published('ours', 'public')],
    })
    await mountView()
    expect(text()).toContain('qwen2 · Q8_0 · 32K context')
    expect(text()).toContain('Published: Only me as mine, Everyone as ours')
    expect(text()).toContain('500 MB of 1.0 GB · 2.0 MB/s · about 2 min left')
    expect(strip.value).toBe('2 models on this computer · 2 published · 1 sending')
    const pictureTry = [...document.querySelectorAll<HTMLButtonElement>('.library__row button')].filter((b) => b.textContent?.trim() === 'Try it')[1]
    expect(pictureTry.getAttribute('aria-disabled')).toBe('true')
  })

  it('publishes a model under its proposed name with its own licence listed first', async () => {
    fake.reply('publish_list', { jobs: [], published: [] })
    await mountView()
    await click('Publish…')
    expect(dialogTitle()).toBe('Publish a model')
    expect(dialog()!.querySelector('input')!.value).toBe('qwen2.5-0.5b-instruct')
    expect(dialog()!.textContent).toContain('qwen-research')
    await type('Name', 'Bad Name')
    expect(dialog()!.textContent).toContain('Use lowercase letters, digits, dots and dashes.')
    expect(enabled('Publish')).toBe(false)
    await type('Name', 'helper')
    fake.reply('publish_start', { job: { id: 'p9', name: 'helper', state: 'hashing', started_at_ms: 2 } })
    await click('Publish')
    expect(fake.callsOf('publish_start')[0].args).toEqual({
      params: {
        digest: 'sha-q', name: 'helper', visibility: 'kelmar', license: 'qwen-research',
        family: 'qwen2', quantization: 'Q8_0', context_len: 32768,
      },
    })
    expect(dialog()).toBeNull()
  })

  it('offers a model trained here its base’s licence, and publishes on Enter in the name', async () => {
    fake
      .reply('studio_models', { chat: [{ name: 'bot', digest: 'sha-bot', license: '', trained: true }], pictures: [], decision: [] })
      .reply('publish_list', { jobs: [], published: [] })
      .reply('train_list', [{ id: 'j1', state: 'done', base: { hf_repo: 'org/base' }, result: { imported: { digest: 'sha-bot', name: 'bot' } } }])
      .reply('train_bases', [{ repo: 'org/base', name: 'Base', license: 'mit' }])
    const training = useTrainingStore()
    await Promise.all([training.load(), training.loadBases()])
    await mountView()
    await click('Publish…')
    fake.reply('publish_start', { job: { id: 'p1', name: 'bot', state: 'hashing' } })
    dialog()!.querySelector('input')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await flushPromises()
    expect(fake.callsOf('publish_start')[0].args).toEqual({
      params: { digest: 'sha-bot', name: 'bot', visibility: 'kelmar', license: 'mit' },
    })
  })

  it('changes who can use a publication only when the choice changed, and withdraws after asking', async () => {
    fake.reply('publish_list', { jobs: [], published: [published('mine', 'kelmar')] })
    await mountView()
    await click('Who can use it…')
    expect(dialogTitle()).toBe('Who can use mine')
    await click('Save')
    expect(fake.callsOf('publish_visibility')).toHaveLength(0)
    expect(dialog()).toBeNull()

    await click('Withdraw')
    expect(document.querySelector('[role="alertdialog"] h2')?.textContent?.trim()).toBe('Withdraw mine?')
    fake.reply('publish_withdraw', null)
    await click('Withdraw')
    expect(fake.callsOf('publish_withdraw')[0].args).toEqual({ name: 'mine' })
    expect(text()).toContain('mine')
    expect(document.querySelector('[role="alert"]')?.textContent).toContain(WITHDRAW_REFUSED)
  })
})

it.each([
  [{ name: 'a', context_len: 1000 }, '1000 context'],
  [{ name: 'a', family: 'llama', vision: true, pooled: true }, 'llama · sees pictures · runs across your computers'],
])('words a chat model’s details', (model, details) => expect(chatModelDetails(model)).toBe(details))
