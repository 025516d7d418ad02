import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { deferred, flushPromises } from '@/ipc/testing'
import { useViewTests } from '@/views/testing'
import ModelsPanel from './ModelsPanel.vue'
import type { ModelsState } from './modelsStore'
import { mountReachable, sentSettings } from './testing'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

beforeEach(() => {
  fake.reply('pool_get', null).reply('models_available', { refs: [] })
})
afterEach(() => {
  vi.useRealTimers()
})

function modelsState(extra: Partial<ModelsState> = {}): ModelsState {
  return {
    config: { disk_budget_bytes: 100e9, auto_evict: true },
    resident: [],
    resident_bytes: 0,
    in_flight: [],
    recent: [],
    kill_switch_engaged: false,
    session_seen: true,
    model_key_count: 2,
    ...extra,
  }
}

async function show(state: ModelsState) {
  fake.reply('models_list', state).replyWith('models_config_set', () => state)
  wrapper = await mountReachable(view, ModelsPanel)
  return wrapper
}

const byTestId = (id: string) => wrapper!.get(`[data-testid="${id}"]`)

describe('models card', () => {
  it('with no budget and a download: "None allowed", no empty hint, and a bar that follows progress', async () => {
    await show(modelsState({
      config: { disk_budget_bytes: 0 },
      in_flight: [{ digest: 'abcdef0123456789', name: 'Tiny', have_bytes: 250_000_000, total_bytes: 1_000_000_000 }],
    }))
    expect(byTestId('models-space').text()).toBe('None allowed')
    expect(wrapper!.text()).not.toContain('No space allowed.')
    expect(wrapper!.get('.y-status-light').text()).toBe('Downloading 1')
    const bar = byTestId('models-download-abcdef0123456789').get('[role="progressbar"]')
    expect(bar.attributes('aria-valuenow')).toBe('25')
    expect(byTestId('models-download-abcdef0123456789').text()).toContain('250 MB of 1.0 GB · 25%')
  })

  it('a download of unknown size has no known value and shows only the bytes had', async () => {
    await show(modelsState({ in_flight: [{ digest: 'd', have_bytes: 3_000_000, total_bytes: 0 }] }))
    const download = byTestId('models-download-d')
    expect(download.get('[role="progressbar"]').attributes('aria-valuenow')).toBeUndefined()
    expect(download.text()).toContain('3 MB')
    expect(download.text()).not.toContain('%')
  })

  it('warns before lowering below what is kept, and saves only a budget the user moved', async () => {
    await show(modelsState({ config: { disk_budget_bytes: 537e9, auto_evict: false }, resident_bytes: 52e9 }))
    await wrapper!.findAll('button').find((b) => b.text() === 'Change space')!.trigger('click')
    expect(byTestId('models-budget-value').text()).toBe('537 GB')
    await wrapper!.findAll('button').find((b) => b.text() === 'Save')!.trigger('click')
    await flushPromises()
    expect(fake.callsOf('models_config_set')).toHaveLength(0)

    await wrapper!.findAll('button').find((b) => b.text() === 'Change space')!.trigger('click')
    const thumb = byTestId('models-space-editor').get('[role="slider"]')
    await thumb.trigger('keydown', { key: 'Home' })
    for (let i = 0; i < 8; i++) await thumb.trigger('keydown', { key: 'ArrowRight' })
    expect(byTestId('models-budget-value').text()).toBe('40 GB')
    expect(wrapper!.text()).toContain('Lowering removes models to fit.')
    await wrapper!.findAll('button').find((b) => b.text() === 'Save')!.trigger('click')
    await flushPromises()
    expect(fake.callsOf('models_config_set').map((c) => sentSettings(c.args))).toEqual([{ diskBudgetBytes: 40e9 }])
  })

  it.each([
    [{ mmproj_digest: 'v', vision: false }, true, 'MIT'],
    [{ mmproj_digest: 'v', vision: true }, false, 'MIT · vision'],
    [{ mmproj_digest: '' }, false, 'MIT'],
  ])('kept model with %o: missing-vision line %s, licence line %s', async (vision, missing, licence) => {
    await show(modelsState({ resident: [{ digest: 'm', name: 'Seer', license: 'mit', size_bytes: 4e9, ...vision }] }))
    expect(wrapper!.text().includes('Vision file missing')).toBe(missing)
    expect(wrapper!.findAll('.models__kept p')[0].text()).toBe(licence)
  })

  it('one catalog fetch 300 ms after the last of three quick letters', async () => {
    vi.useFakeTimers()
    await show(modelsState())
    await byTestId('models-add').trigger('click')
    await flushPromises()
    const before = fake.callsOf('models_available').length
    const input = document.body.querySelector('input[aria-label="Search models"]') as HTMLInputElement
    for (const text of ['l', 'll', 'lla']) {
      input.value = text
      input.dispatchEvent(new Event('input'))
      vi.advanceTimersByTime(100)
    }
    expect(fake.callsOf('models_available')).toHaveLength(before)
    vi.advanceTimersByTime(200)
    await flushPromises()
    expect(fake.callsOf('models_available').slice(before).map((c) => c.args?.filter)).toEqual(['lla'])
  })

  it('says a search found nothing only once that search answered', async () => {
    vi.useFakeTimers()
    await show(modelsState())
    await byTestId('models-add').trigger('click')
    await flushPromises()
    const dialogText = () => document.body.querySelector('[role="dialog"]')!.textContent ?? ''
    expect(dialogText()).toContain('Nothing published yet.')

    const search = deferred()
    fake.replyWith('models_available', () => search.promise)
    const input = document.body.querySelector('input[aria-label="Search models"]') as HTMLInputElement
    input.value = 'llama'
    input.dispatchEvent(new Event('input'))
    await flushPromises()
    // Typed, then asked: no answer for it yet.
    for (const wait of [0, 300]) {
      vi.advanceTimersByTime(wait)
      await flushPromises()
      expect(dialogText()).not.toContain('No match for "llama".')
      expect(dialogText()).not.toContain('Nothing published yet.')
    }
    search.resolve({ refs: [] })
    await flushPromises()
    expect(dialogText()).toContain('No match for "llama".')
  })

  it('while stopped every Add is disabled; kept and downloading entries show words instead', async () => {
    fake.reply('models_available', {
      refs: [
        { digest: 'k', name: 'kept-one' },
        { digest: 'p', name: 'pulling-one' },
        { digest: 'n', name: 'new-one', visibility: 'kelmar', yours: true, license: 'mit' },
      ],
    })
    await show(modelsState({ kill_switch_engaged: true, resident: [{ digest: 'k' }], in_flight: [{ digest: 'p' }] }))
    await byTestId('models-add').trigger('click')
    await flushPromises()
    const entries = [...document.body.querySelectorAll('.models__entry')]
    expect(entries.map((e) => [...e.querySelector('.models__row')!.children].map((c) => c.textContent!.trim()).join(' '))).toEqual([
      'kept-one Kept',
      'pulling-one Downloading',
      'new-one Add',
    ])
    // A name too long for its row is cut, whole in its tooltip, in both lists.
    const names = [...document.body.querySelectorAll('.models__name')]
    expect(names.map((name) => name.getAttribute('title'))).toEqual(names.map((name) => name.textContent!.trim()))
    expect(names.length).toBeGreaterThan(entries.length)
    const add = document.body.querySelector('[data-testid="models-pull-new-one"]')!
    expect(add.getAttribute('aria-disabled')).toBe('true')
    expect(entries[2].textContent).toContain('MIT · yours, shared with your Kelmar')
  })

  it('a dry run that finds nothing offers Close; a clean-up that removed nothing says so', async () => {
    fake.reply('models_prune', { items: [], bytes_freed: 0 })
    await show(modelsState())
    await wrapper!.findAll('button').find((b) => b.text() === 'Clean up')!.trigger('click')
    await flushPromises()
    expect(byTestId('models-cleanup').text()).toContain('Nothing to clean up.')
    await wrapper!.findAll('button').find((b) => b.text() === 'Close')!.trigger('click')
    expect(wrapper!.find('[data-testid="models-cleanup"]').exists()).toBe(false)

    fake.replyWith('models_prune', (args) =>
      args?.dryRun ? { items: [{ digest: 'part', bytes: 5e6, reason: 'partial download' }], bytes_freed: 5e6 } : { items: [], bytes_freed: 0 },
    )
    await wrapper!.findAll('button').find((b) => b.text() === 'Clean up')!.trigger('click')
    await flushPromises()
    expect(byTestId('models-cleanup').text()).toContain('Leftovers: 5 MB. Kept models are not touched.')
    expect(byTestId('models-cleanup').text()).toContain('5 MB · partial download')
    await byTestId('models-cleanup').findAll('button').find((b) => b.text() === 'Clean up')!.trigger('click')
    await flushPromises()
    expect(byTestId('models-pruned').text()).toBe('Nothing to clean up.')
  })

  it('names a failed download with its reason word', async () => {
    await show(modelsState({ recent: [{ digest: 'f', name: 'Big', ok: false, code: 'over_budget', message: '' }] }))
    expect(wrapper!.text()).toContain('Big — Larger than the space allowed for models.')
  })
})
