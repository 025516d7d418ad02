import { describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { useViewTests } from '@/views/testing'
import DonationPanel from './DonationPanel.vue'
import { GIB } from './format'
import type { NetState } from './netStore'
import { mountReachable, nudgeSlider, sentSettings } from './testing'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null


function netState(config: Partial<NonNullable<NetState['config']>> = {}, extra: Partial<NetState> = {}): NetState {
  return {
    config: { enabled: true, paused: false, cpu_cores: 0, memory_bytes: 0, max_concurrent: 2, gpu_allowed: false, ...config },
    power: { on_battery: false, auto_paused: false },
    detected: { cpu_cores: 10, memory_bytes: 16 * GIB, gpu: null },
    running_attempts: 0,
    recent_runs: [],
    ...extra,
  }
}

async function show(state: NetState) {
  fake.reply('net_get', state).replyWith('net_set', () => state)
  wrapper = await mountReachable(view, DonationPanel)
  return wrapper
}

const valueOf = (testId: string) => wrapper!.get(`[data-testid="${testId}"] [data-slider-value]`).text()

describe('compute card', () => {
  it.each([
    ['all cores and memory', { cpu_cores: 0, memory_bytes: 0 }, '10 of 10', '16 of 16 GiB'],
    ['more cores than detected', { cpu_cores: 16, memory_bytes: 6 * GIB }, '10 of 10', '6 of 16 GiB'],
  ])('shows %s', async (_, config, cores, memory) => {
    await show(netState(config))
    expect(valueOf('compute-cores')).toBe(cores)
    expect(valueOf('compute-memory')).toBe(memory)
  })

  it('shows jobs at once above the slider end as configured, and releasing it unmoved sends nothing', async () => {
    await show(netState({ max_concurrent: 12 }))
    expect(valueOf('compute-jobs')).toBe('12')
    await nudgeSlider(wrapper!.get('[data-testid="compute-jobs"]'), null)
    expect(fake.callsOf('net_set')).toHaveLength(0)
  })

  it('sends a moved slider on release, and only its setting', async () => {
    await show(netState({ cpu_cores: 4 }))
    await nudgeSlider(wrapper!.get('[data-testid="compute-cores"]'))
    expect(fake.callsOf('net_set').map((c) => sentSettings(c.args))).toEqual([{ cpuCores: 5 }])
  })

  it.each([
    ['compute-memory', { memoryBytes: 7 * GIB }],
    ['compute-jobs', { maxConcurrent: 3 }],
  ])('moving %s one step sends its setting in the service\'s units', async (testId, sent) => {
    await show(netState({ memory_bytes: 6 * GIB, max_concurrent: 2 }))
    await nudgeSlider(wrapper!.get(`[data-testid="${testId}"]`))
    expect(fake.callsOf('net_set').map((c) => sentSettings(c.args))).toEqual([sent])
  })

  it.each([
    ['matches', { cpu_cores: 4, memory_bytes: 8 * GIB, max_concurrent: 2 }, null],
    ['differs in jobs', { cpu_cores: 4, memory_bytes: 8 * GIB, max_concurrent: 1 }, 'Offered: 4 cores · 8.0 GiB · 1 job at once.'],
    ['is paused', { paused: true }, 'Paused — nothing dispatched.'],
  ])('offer line when the offer %s', async (_, offer, line) => {
    await show(netState({ cpu_cores: 4, memory_bytes: 8 * GIB, max_concurrent: 2 }, { offer: { enabled: true, ...offer } }))
    const found = wrapper!.find('[data-testid="compute-offer"]')
    expect(found.exists() ? found.text() : null).toBe(line)
  })

  it('names unified memory on an apple GPU', async () => {
    await show(netState({}, {
      detected: { cpu_cores: 10, memory_bytes: 16 * GIB, gpu: { name: 'M3', backend: 'metal', memory_budget_bytes: 12 * GIB, vendor: 'apple' } },
    }))
    expect(wrapper!.get('[data-testid="compute-gpu"]').text()).toBe(
      'M3 (metal) · 12.0 GiB budget · unified memory, not dedicated VRAM. Jobs may run on it.',
    )
  })

  it.each([
    [{ running_attempts: 1 }, {}, 'Running 1 job'],
    [{ running_attempts: 0 }, {}, 'Idle'],
    [{ kill_switch_engaged: true }, {}, 'Stopped'],
    [{ power: { auto_paused: true } }, {}, 'On battery — paused'],
    [{}, { enabled: false }, 'Off'],
  ])('light reads %s', async (extra, config, word) => {
    await show(netState(config, extra))
    expect(wrapper!.get('.y-status-light').text()).toBe(word)
  })

  it('Pause sends the opposite of the setting alone, and keeps the other controls usable while it saves', async () => {
    await show(netState())
    fake.replyWith('net_set', () => new Promise(() => {}))
    await wrapper!.get('[data-testid="compute-pause"]').trigger('click')
    expect(sentSettings(fake.callsOf('net_set')[0].args)).toEqual({ paused: true })
    expect(wrapper!.get('[data-testid="compute-pause"]').attributes('aria-disabled')).toBe('true')
    expect(wrapper!.get('[data-testid="compute-cores"] [role="slider"]').attributes('data-disabled')).toBeUndefined()
  })

  it('lists runs with reason words only when there is a reason, and says when no one is named', async () => {
    await show(netState({}, {
      recent_runs: [
        { attempt_id: 'a', outcome: 'ok', reason_code: '', module_digest: '0123456789abcdef', completed_at_unix: 1 },
        { attempt_id: 'b', outcome: 'failed', reason_code: 'timeout', module_digest: 'x', completed_at_unix: 2 },
      ],
    }))
    await wrapper!.get('.y-collapsible__trigger, [data-reka-collection-item], button[aria-expanded]').trigger('click')
    await vi.waitFor(() => expect(wrapper!.findAll('[data-testid="net-runs"] li')).toHaveLength(2))
    const runs = wrapper!.findAll('[data-testid="net-runs"] li')
    expect(runs[0].text()).toContain('0123456789ab…')
    expect(runs[0].text()).not.toContain('ran out of time')
    expect(runs[0].text()).toContain('No attribution supplied.')
    expect(runs[1].text()).toContain('it ran out of time')
  })

  it('draws only the runs near the screen of a long list', async () => {
    const recent_runs = Array.from({ length: 1000 }, (_, i) => ({ attempt_id: `a${i}`, outcome: 'ok', reason_code: '', module_digest: 'x', completed_at_unix: i }))
    await show(netState({}, { recent_runs }))
    await wrapper!.get('.y-collapsible__trigger, [data-reka-collection-item], button[aria-expanded]').trigger('click')
    await vi.waitFor(() => expect(wrapper!.findAll('[data-testid="net-runs"] > li').length).toBeGreaterThan(0))
    const runs = wrapper!.findAll('[data-testid="net-runs"] > li')
    expect(runs.length).toBeLessThan(100)
  })
})
