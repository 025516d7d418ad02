import { afterEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { flushPromises } from '@/ipc/testing'
import { useViewTests } from '@/views/testing'
import { cannotPoolReason, poolLight, stageWords } from './poolFigures'
import { normalizePoolState, usePoolStore } from './poolStore'
import PooledModelsSection from './PooledModelsSection.vue'
import { mountReachable, nudgeSlider, sentSettings } from './testing'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

afterEach(() => {
  vi.useRealTimers()
})

const lending = {
  config: { enabled: true, memory_budget_bytes: null },
  memory_budget_bytes: 7_600_000_000,
  detected_budget_bytes: 2_000_000_000,
  listening: '10.0.0.2:47510',
  address: '10.0.0.2',
  peers: [{ label: 'laptop' }],
  plans: [],
}

async function show(reply: unknown) {
  fake.reply('pool_get', reply).reply('pool_status', reply).replyWith('pool_set', () => reply)
  wrapper = await mountReachable(view, PooledModelsSection)
  return wrapper
}

describe('pool words', () => {
  it.each([
    [null, 'Unknown'],
    [{}, 'Off'],
    [{ config: { enabled: true } }, 'Not on device network'],
    [{ config: { enabled: true }, address: '10.0.0.2' }, 'Not lending'],
    [{ ...lending, plans: [{ digest: 'a', ready: true }, { digest: 'b', ready: true }] }, '2 running'],
    [lending, 'Lending'],
    [{ ...lending, kill_switch_engaged: true }, 'Stopped'],
  ])('light for %o reads %s', (reply, word) => {
    expect(poolLight(normalizePoolState(reply)).word).toBe(word)
  })

  it.each([
    [{ ...lending, peers: [] }, null, 'No other device reachable.'],
    [lending, [], 'No published model can be split yet.'],
    [lending, null, null],
    [{ ...lending, config: { enabled: false } }, null, 'Turn on lending to pool a model.'],
  ])('why pooling waits %#', (reply, catalog, reason) => {
    expect(cannotPoolReason(normalizePoolState(reply), catalog, catalog ?? [])).toBe(reason)
  })

  it('an unknown stage word is unlit and says Unknown', () => {
    expect(stageWords('teleporting')).toEqual({ state: 'off', word: 'Unknown' })
    expect(stageWords('downloading')).toMatchObject({ state: 'active', pulse: true })
  })
})

describe('pooled-models section', () => {
  it('rounds an automatic budget for the slider and fixes it when released unmoved', async () => {
    await show(lending)
    const budget = wrapper!.get('[data-testid="pool-budget"]')
    expect(budget.get('[data-slider-value]').text()).toBe('8 GB')
    expect(budget.get('[role="slider"]').attributes('aria-valuemax')).toBe('8')
    expect(wrapper!.text()).toContain('Automatic')
    await nudgeSlider(budget, null)
    expect(fake.callsOf('pool_set').map((c) => c.args)).toEqual([
      {
        enabled: null, memoryBudgetBytes: 8_000_000_000, autoBudget: null, listenPort: null, computePort: null,
        encoding: null, pauseOnBattery: null, forceCpu: null,
      },
    ])
  })

  it("an event's patch does not move the budget slider; a new reply does", async () => {
    await show({ ...lending, config: { enabled: true, memory_budget_bytes: 7e9 }, memory_budget_bytes: 7e9 })
    const value = () => wrapper!.get('[data-testid="pool-budget"] [data-slider-value]').text()
    expect(value()).toBe('7 GB')
    usePoolStore().onPoolStateEvent({
      enabled: true, listening: lending.listening, label: '', memory_budget_bytes: 3e9, memory_in_use_bytes: 0,
      kill_switch_engaged: false, plans: 0, holding: 0,
    })
    await flushPromises()
    expect(usePoolStore().state?.memory_budget_bytes).toBe(3e9)
    expect(value()).toBe('7 GB')
    await usePoolStore().load()
    await flushPromises()
    expect(value()).toBe('7 GB')
    fake.reply('pool_get', { ...lending, config: { enabled: true, memory_budget_bytes: 5e9 }, memory_budget_bytes: 5e9 })
    await usePoolStore().load()
    await flushPromises()
    expect(value()).toBe('5 GB')
  })

  it('tabbing through the slider of an automatic budget fixes nothing', async () => {
    await show(lending)
    await wrapper!.get('[data-testid="pool-budget"] [role="slider"]').trigger('keyup', { key: 'Tab' })
    await flushPromises()
    expect(fake.callsOf('pool_set')).toHaveLength(0)
  })

  it('the slider reaches 4 GB on a small computer', async () => {
    await show({ ...lending, memory_budget_bytes: 1e9, config: { enabled: true, memory_budget_bytes: 1e9 } })
    const slider = wrapper!.get('[data-testid="pool-budget"] [role="slider"]')
    expect(slider.attributes('aria-valuemax')).toBe('4')
    await nudgeSlider(wrapper!.get('[data-testid="pool-budget"]'), null)
    expect(fake.callsOf('pool_set')).toHaveLength(0)
  })

  it('reads the status every 4 s while a stage downloads, until none does, and not after unmount', async () => {
    vi.useFakeTimers()
    const downloading = { ...lending, plans: [{ digest: 'p', stages: [{ label: 'laptop', state: 'downloading', layers: [0, 15] }] }] }
    await show(downloading)
    expect(wrapper!.text()).toContain('layers 0–15')
    vi.advanceTimersByTime(4000)
    await flushPromises()
    vi.advanceTimersByTime(4000)
    await flushPromises()
    expect(fake.callsOf('pool_status')).toHaveLength(2)

    fake.reply('pool_status', { ...lending, plans: [{ digest: 'p', stages: [{ label: 'laptop', state: 'serving' }] }] })
    vi.advanceTimersByTime(4000)
    await flushPromises()
    vi.advanceTimersByTime(12_000)
    await flushPromises()
    expect(fake.callsOf('pool_status')).toHaveLength(3)

    fake.reply('pool_status', downloading)
    wrapper!.unmount()
    wrapper = null
    vi.advanceTimersByTime(12_000)
    expect(fake.callsOf('pool_status')).toHaveLength(3)
  })

  it('the auto-start switch asks once, with no setting the command can carry', async () => {
    await show(lending)
    const autoUp = wrapper!.findAll('[role="switch"]').find((s) => s.element.closest('label')?.textContent?.includes('first asked'))
    await autoUp!.trigger('click')
    expect(fake.callsOf('pool_set').map((c) => sentSettings(c.args))).toEqual([{}])
  })
})
