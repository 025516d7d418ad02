import { describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { deferred, flushPromises } from '@/ipc/testing'
import { useConnectionStore, useDaemonStore } from '@/stores'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { useViewTests } from '@/views/testing'
import { busRows, certificateCounter, leafLabel, lendingRows, statusStrip } from './statusFigures'
import StatusView from './StatusView.vue'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null


const NOW = 1_800_000_000_000
const inSeconds = (seconds: number) => (NOW + seconds * 1000) / 1000

describe('certificate words', () => {
  it.each([
    ['ends in 30 minutes', inSeconds(1800), 'renews in 30 min', true, 'renewing'],
    ['ends in 20 seconds', inSeconds(20), 'renews in 1 min', true, 'renewing'],
    ['ends in 47.6 hours', inSeconds(47.6 * 3600), 'renews in 48 h', false, 'valid'],
    ['ends in 8 hours', inSeconds(8 * 3600), 'renews in 8 h', true, 'renewing'],
    ['was never issued', 0, 'no leaf issued', false, 'valid'],
  ])('a leaf that %s reads %j, urgent %s, counter %s', (_, at, label, urgent, counter) => {
    const leaf = leafLabel(at, NOW)
    expect([leaf.label, leaf.urgent, certificateCounter(leaf)]).toEqual([label, urgent, counter])
  })

  it('an ended leaf is expired and urgent, with its date', () => {
    const leaf = leafLabel(inSeconds(-60), NOW)
    expect(leaf).toMatchObject({ expired: true, urgent: true })
    expect(leaf.label.startsWith('expired ')).toBe(true)
    expect(certificateCounter(leaf)).toBe('expired')
  })
})

describe('page words', () => {
  it.each([
    [false, false, null, 0, 'Service not running'],
    [true, false, null, 0, 'Not enrolled'],
    [true, true, 'connected', 1, 'Connected · 1 app connected'],
    [true, true, null, 0, 'Offline · 0 apps connected'],
  ])('strip for reachable %s, enrolled %s, session %s, %d clients', (reachable, enrolled, session, clients, line) => {
    expect(statusStrip(reachable, enrolled, session, clients)).toBe(line)
  })

  it('shows an unknown bus state as its summary, warned when the chip is unused', () => {
    expect(busRows({ state: 'mystery', summary: 'Sealed in software', chip_unused: true }, 'home.kelmar.example')).toEqual([
      { key: 'Private messages', value: 'Sealed in software', status: 'warn' },
    ])
    expect(busRows({ state: 'sealing', connection: { path: 'hub', sentence: 'slow' } }, 'home.kelmar.example')[1]).toEqual({
      key: 'Direct connection', value: 'The slower way, through home.kelmar.example', status: 'warn',
    })
    expect(busRows({ state: 'sealing', connection: { path: 'other' } }, 'x')).toHaveLength(1)
  })

  it('reads lending as Off and models as — when their stores have nothing', () => {
    expect(lendingRows(null, null, 0, null).map((row) => row.value)).toEqual(['Off', 'Off', '—'])
    expect(
      lendingRows(
        { offer: { enabled: true, cpu_cores: 4, memory_bytes: 8e9 }, running_attempts: 2 },
        { config: { enabled: true } },
        3,
        { resident: [{ digest: 'a' }], resident_bytes: 4e9 },
      ).map((row) => row.value),
    ).toEqual(['4 cores · 8.0 GB · 2 running', '3 services', '1 kept · 4.0 GB'])
  })
})

describe('This computer page', () => {
  async function connect(status: Record<string, unknown> | null) {
    if (status) fake.reply('get_status', status)
    else fake.replyWith('get_status', () => new Promise(() => {}))
    for (const cmd of ['net_get', 'serve_get', 'models_list']) fake.reply(cmd, {})
    view.reach()
    await flushPromises()
  }
  async function show() {
    wrapper = view.mount(StatusView)
    await flushPromises()
    return wrapper
  }

  it('with the socket accepting but the bridge down, says "Not responding" and restarts the service', async () => {
    fake.reply('daemon_status', { reachable: true, installed: true, binary: { path: '/opt/dazaduroz', source: 'path' }, socketPath: '/tmp/k.sock', serviceDefinitionPath: null })
    fake.reply('daemon_start', '')
    await useDaemonStore().refresh()
    await show()
    expect(wrapper!.get('h1').text()).toBe('Service not running')
    const card = wrapper!.get('[data-testid="daemon-recovery"]')
    expect(card.get('.y-status-light').text()).toBe('Not responding')
    expect(card.text()).toContain('/opt/dazaduroz (path)')
    expect(card.text()).not.toContain('Service definition')
    await card.get('[data-testid="daemon-action"]').trigger('click')
    expect(card.get('[data-testid="daemon-action"]').text()).toBe('Restart service')
    expect(fake.callsOf('daemon_start')).toHaveLength(1)
    expect(usePageStrip().strip.value).toBe('Service not running')
  })

  it('follows the bridge without "Check again": the card says what the service does now, and goes when it is back', async () => {
    const daemonStatus = { reachable: true, installed: true, binary: { path: '/opt/dazaduroz', source: 'path' }, socketPath: '/tmp/k.sock', serviceDefinitionPath: null }
    fake.reply('daemon_status', daemonStatus)
    await connect({ session_state: 'connected', enrolled: true, display_name: 'Desk' })
    await useDaemonStore().refresh()
    await show()
    expect(wrapper!.get('h1').text()).toBe('Desk')

    // The service goes away: the socket no longer accepts and the bridge says so.
    fake.reply('daemon_status', { ...daemonStatus, reachable: false })
    useConnectionStore().setBridgeState('disconnected', 'connection to kestruned closed')
    await flushPromises()
    const card = () => wrapper!.get('[data-testid="daemon-recovery"]')
    expect(card().get('.y-status-light').text()).toBe('Stopped')
    expect(card().get('[data-testid="daemon-action"]').text()).toBe('Start service')

    // Back: the bridge's next attempt connects, and the page is the full page again.
    fake.reply('daemon_status', daemonStatus)
    useConnectionStore().setBridgeState('connecting')
    view.reach()
    await flushPromises()
    expect(wrapper!.find('[data-testid="daemon-recovery"]').exists()).toBe(false)
    expect(wrapper!.get('h1').text()).toBe('Desk')
  })

  it('looks again at the service when the card is shown, not trusting an earlier look', async () => {
    fake.reply('daemon_status', { reachable: true, installed: true, socketPath: '/tmp/k.sock' })
    await useDaemonStore().refresh()
    fake.reply('daemon_status', { reachable: false, installed: false, socketPath: '/tmp/k.sock' })
    await show()
    expect(wrapper!.get('[data-testid="daemon-recovery"] .y-status-light').text()).toBe('Not installed')
  })

  it('shows the enrolment panel while not enrolled', async () => {
    await connect({ session_state: 'not_enrolled', enrolled: false })
    await show()
    expect(wrapper!.find('[data-testid="status-enroll"]').exists()).toBe(true)
    expect(usePageStrip().strip.value).toBe('Not enrolled')
    // The panel loads when first shown.
    await vi.waitFor(() => expect(wrapper!.find('[data-testid="status-enroll"] form.enroll__form').exists()).toBe(true), { timeout: 30_000 })
  })

  it('shows the status count of waiting requests when the queue counts none, and loads every lending store', async () => {
    await connect({
      session_state: 'connected', enrolled: true, display_name: 'Desk', hub_root_domain: 'home.kelmar.example',
      pending_approvals: 3, attached_clients: 1, backend: 'software',
    })
    await show()
    expect(wrapper!.get('h1').text()).toBe('Desk')
    const waiting = wrapper!.findAll('.counter').find((c) => c.text().includes('requests waiting'))!
    expect(waiting.get('.counter__n').text()).toBe('3')
    expect(waiting.get('.counter__n').classes()).toContain('counter__n--warn')
    expect(wrapper!.get('[data-testid="status-key"] .y-status-light').text()).toBe('Software key')
    expect(usePageStrip().strip.value).toBe('Connected · 1 app connected')
    for (const cmd of ['net_get', 'serve_get', 'models_list']) expect(fake.callsOf(cmd)).toHaveLength(1)
    wrapper!.unmount()
    wrapper = null
    expect(usePageStrip().strip.value).toBe('')
  })

  it('counts allowed capabilities and lists the five newest requests with their outcome words', async () => {
    fake.reply('list_capabilities', [{ name: 'fs.read' }, { name: 'fs.write' }, { name: 'shell.run' }])
    fake.reply('list_grants', [
      { capability: 'fs.read', mode: 'allow' },
      { capability: 'fs.write', mode: 'ask' },
    ])
    const outcomes = ['ok', 'denied', 'failed', 'timed_out', 'cancelled', 'ok']
    fake.reply('recent_audit', outcomes.map((outcome, seq) => ({ seq, recorded_at_unix: 1_700_000_000 + seq, capability: `cap.${seq}`, outcome })))
    await connect({ session_state: 'connected', enrolled: true })
    await show()
    const allowed = wrapper!.findAll('.counter').find((c) => c.text().includes('capabilities allowed'))!
    expect(allowed.get('.counter__n').text()).toBe('1 of 3')
    const rows = wrapper!.findAll('[data-testid="status-activity"] li')
    expect(rows.map((row) => row.get('.y-status-light').text())).toEqual(['Done', 'Denied', 'Failed', 'Timed out', 'Canceled'])
    expect(rows[0].text()).toContain('cap.0')
  })

  it('says the recent requests are loading until they came, that there are none only then, and why they could not come', async () => {
    const audit = deferred()
    fake.reply('recent_audit', audit.promise)
    await connect({ session_state: 'connected', enrolled: true })
    await show()
    const card = () => wrapper!.get('[data-testid="status-activity"]')
    expect(card().text()).not.toContain('No requests yet.')
    expect(card().get('[role="status"]').text()).toBe('Loading…')
    audit.resolve([])
    await flushPromises()
    expect(card().text()).toContain('No requests yet.')
    expect(card().find('[role="status"]').exists()).toBe(false)
    wrapper!.unmount()

    view.freshStores()
    fake.fail('recent_audit', { code: 'unknown', message: 'no records' })
    await connect({ session_state: 'connected', enrolled: true })
    await show()
    expect(card().text()).not.toContain('No requests yet.')
    expect(card().get('[role="alert"]').text()).toBe('no records')
  })

  it('shows the status error, not the enrolment form, while the status cannot be read', async () => {
    fake.fail('get_status', { code: 'unknown', message: 'no status' })
    view.reach()
    await flushPromises()
    await show()
    expect(wrapper!.get('[role="alert"]').text()).toBe('no status')
    expect(wrapper!.find('[data-testid="status-enroll"]').exists()).toBe(false)
  })
})
