import { describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import type { VueWrapper } from '@vue/test-utils'
import { useViewTests } from '@/views/testing'
import { GIB, KIB, MIB } from './format'
import { allowanceChoices, cardTotalChoices, hostingHealth, hostingLight, serviceFacts, serviceLight } from './serveFigures'
import { machineDefaults, useServeStore, type HostedService, type ServeState } from './serveStore'
import ServingPanel from './ServingPanel.vue'
import { mountReachable, nudgeSlider, sentSettings } from './testing'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null


const active = (id: string): HostedService => ({ service_id: id, service_slug: id, state: 'active', window: { requests: 3 } })

function serveState(extra: Partial<ServeState> = {}, config: Partial<NonNullable<ServeState['config']>> = {}): ServeState {
  return {
    config: { enabled: true, paused: false, max_concurrent_requests: 2, kv_quota_bytes: 64 * MIB, disabled_services: [], ...config },
    power: { auto_paused: false },
    channel: 'open',
    services: [],
    machines: { ...machineDefaults },
    ...extra,
  }
}

async function show(state: ServeState) {
  fake.reply('serve_get', state).replyWith('serve_set', () => state)
  wrapper = await mountReachable(view, ServingPanel)
  return wrapper
}

describe('hosting figures', () => {
  it.each([
    [2, 'open', 'Answering'],
    [2, 'closed', 'Reconnecting'],
    [3, 'closed', 'Not answering'],
  ])('three active services, attempt %d, channel %s: %s', (attempt, channel, word) => {
    const state = serveState({ channel, channel_health: { attempt }, services: [active('a'), active('b'), active('c')] })
    expect(hostingLight(state, hostingHealth(state, state.services!)).word).toBe(word)
  })

  it('nothing active reads "Nothing placed here" whatever the channel', () => {
    const state = serveState({ channel: 'closed', channel_health: { attempt: 9 }, services: [{ service_id: 'x', state: 'stopped' }] })
    expect(hostingLight(state, hostingHealth(state, state.services!)).word).toBe('Nothing placed here')
  })

  it('adds a configured allowance between the steps, and offers card totals only up to the card', () => {
    expect(allowanceChoices(5_000_000_000).map((c) => c.label)).toEqual([
      'Off', '100 MB a day', '1 GB a day', '5 GB a day', '10 GB a day',
    ])
    expect(cardTotalChoices({ memory_bytes: 4 * GIB, total_bytes: 2 * GIB }).map((c) => c.label)).toEqual([
      '512 MB', '1 GB', '2 GB', '4 GB',
    ])
    expect(cardTotalChoices({ memory_bytes: 4 * GIB, total_bytes: 6 * GIB }).map((c) => c.label)).toContain('6 GB')
  })

  it.each([
    [{ service_id: 's', kv_quota_bytes: 0, kv_bytes: 2048, window: { requests: 4 } }, '4 req/min · 2.0 KB stored'],
    [{ service_id: 's', kv_quota_bytes: MIB, kv_bytes: 0, in_flight: 2, window: { requests: 0 } }, '0 req/min · 2 in flight · 0 B of 1.0 MB stored'],
  ])('service facts %#', (service, facts) => {
    expect(serviceFacts(service)).toBe(facts)
  })

  it.each([
    [{ state: 'rejected', reason_code: 'bad_signature' }, 'alert', 'Couldn’t verify this service'],
    [{ state: 'rejected', reason_code: 'weird' }, 'alert', 'Couldn’t start'],
    [{ state: 'disabled' }, 'off', 'Off here'],
    [{ state: 'migrating' }, 'off', 'migrating'],
  ])('service light for %o', (service, light, word) => {
    expect(serviceLight({ service_id: 's', ...service })).toEqual({ state: light, word })
  })
})

describe('hosting card', () => {
  it.each([
    ['warns while reconnecting, with the last error', { attempt: 2, last_error: 'dial tcp: refused' }, false, 'wyx-meta--warn'],
    ['alerts from the third attempt', { attempt: 3, last_error: '' }, false, 'wyx-meta--alert'],
    ['says nothing while paused for battery', { attempt: 3, last_error: '' }, true, null],
  ])('with the channel down it %s', async (_, health, autoPaused, tone) => {
    const services = [active('a'), active('b'), active('c')]
    await show(serveState({ channel: 'closed', channel_health: health, services, power: { auto_paused: autoPaused } }))
    const line = wrapper!.find('[data-testid="hosting-unreachable"]')
    expect(line.exists() ? line.classes().find((c) => c.startsWith('wyx-meta--')) : null).toBe(tone)
    if (health.last_error) expect(wrapper!.text()).toContain(health.last_error)
  })

  it('with no machines offered shows only the "At once" slider at None, and neither internet nor card block', async () => {
    await show(serveState({
      machines: { ...machineDefaults, max_resident: 0, machine_bandwidth_bytes_per_second: 1024, bandwidth_bytes_per_second: 2048 },
      egress: { available: true, configured_bytes_per_day: 0 },
      card: { found: true, summary: 'card' },
    }))
    const machines = wrapper!.get('[data-testid="hosting-machines"]')
    expect(machines.get('[data-testid="machines-summary"]').text()).toBe('None')
    expect(machines.findAll('[role="slider"]')).toHaveLength(1)
    expect(machines.get('[data-testid="machines-at-once"] [data-slider-value]').text()).toBe('None')
    expect(machines.get('[data-testid="machines-explainer"]').text()).toBe('This computer runs no machines. Web services still answer.')
    expect(wrapper!.find('[data-testid="hosting-internet"]').exists()).toBe(false)
    expect(wrapper!.find('[data-testid="machine-card"]').exists()).toBe(false)
  })

  it('a state without settings hides the settings as drawn, and the next settings show in the same controls', async () => {
    await show(serveState())
    const serve = useServeStore()
    const settings = () => wrapper!.get<HTMLElement>('[data-testid="hosting-settings"]').element
    const drawn = settings()
    const limit = () => wrapper!.get('[data-testid="hosting-storage-limit"] [data-slider-value]').text()
    const hostingSwitch = () => wrapper!.get('[role="switch"]')

    fake.reply('serve_get', { ...serveState(), config: undefined })
    await serve.load()
    await nextTick()
    expect(settings()).toBe(drawn)
    expect(drawn.style.display).toBe('none')
    expect(hostingSwitch().attributes('aria-checked')).toBe('false')
    expect(hostingSwitch().attributes('data-disabled')).toBeDefined()

    fake.reply('serve_get', serveState({}, { kv_quota_bytes: 128 * MIB }))
    await serve.load()
    await nextTick()
    expect(settings()).toBe(drawn)
    expect(drawn.style.display).toBe('')
    expect(limit()).toBe('128 MB')
    expect(hostingSwitch().attributes('aria-checked')).toBe('true')
  })

  it('shows a storage limit below the first step as it is and sends nothing unless moved', async () => {
    await show(serveState({}, { kv_quota_bytes: 4 * MIB }))
    const limit = wrapper!.get('[data-testid="hosting-storage-limit"]')
    expect(limit.get('[data-slider-value]').text()).toBe('4 MB')
    await nudgeSlider(limit, null)
    expect(fake.callsOf('serve_set')).toHaveLength(0)
    await nudgeSlider(limit)
    expect(sentSettings(fake.callsOf('serve_set')[0].args)).toEqual({ kvQuotaBytes: 12 * MIB })
  })

  it.each([
    ['Requests at once', { maxConcurrentRequests: 3 }],
    ['Storage limit', { kvQuotaBytes: 72 * MIB }],
    ['At once', { maxResidentMachines: 3 }],
    ['Memory each', { machineMemoryBytes: 320 * MIB }],
    ['Screen each', { machineBandwidthBytesPerSecond: 1152 * KIB }],
    ['Screens in all', { bandwidthBytesPerSecond: 2176 * KIB }],
  ])('moving "%s" one step sends only its setting, in the service\'s units', async (label, sent) => {
    await show(serveState({
      machines: { ...machineDefaults, machine_bandwidth_bytes_per_second: 1024 * KIB, bandwidth_bytes_per_second: 2048 * KIB },
    }))
    const slider = wrapper!.findAll('.release-slider').find((row) => row.get('.release-slider__label').text() === label)
    await nudgeSlider(slider!)
    expect(fake.callsOf('serve_set').map((call) => sentSettings(call.args))).toEqual([sent])
  })

  it('a service switch sends the whole list of services switched off', async () => {
    await show(serveState({ services: [active('a'), active('b')] }, { disabled_services: ['a'] }))
    // A name too long for its row is cut, whole in its tooltip.
    expect(wrapper!.findAll('.service__slug').map((slug) => slug.attributes('title'))).toEqual(['a', 'b'])
    await wrapper!.get('[data-testid="service-toggle-b"]').trigger('click')
    expect(sentSettings(fake.callsOf('serve_set')[0].args)).toEqual({ disabledServices: ['a', 'b'] })
  })

  it.each([
    [{ state: 'spent', resets_in_secs: 3660 }, 'Used up for today. Machines here can reach the internet again in 1 h 1 min.'],
    [{ state: 'lending', today_bytes: 250_000_000, bytes_per_day: 1_000_000_000 }, '250 MB of 1 GB used today.'],
    [{ state: 'idle' }, "Machines here can't reach the internet while hosting is paused or stopped."],
  ])('internet allowance line for %o', async (egress, line) => {
    await show(serveState({ egress: { available: true, configured_bytes_per_day: 1_000_000_000, ...egress } }))
    expect(wrapper!.get('[data-testid="allowance-line"]').text()).toBe(line)
  })
})
