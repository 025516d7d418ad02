import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { flushPromises } from '@/ipc/testing'
import { useConnectionStore, useNavStore } from '@/stores'
import { REACHABILITY_POLL_ATTEMPTS, REACHABILITY_POLL_MS } from '@/stores/daemon'
import { useViewTests } from '@/views/testing'
import { useDeenrollStore } from './deenroll'
import EnrollPanel from './EnrollPanel.vue'
import { useEnrollmentStore } from './enrollment'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper

async function mountPanel() {
  wrapper = await view.mountSettled(EnrollPanel)
  return wrapper
}

const field = (name: string) => wrapper.get(`input[data-field="${name}"]`)
const connectButton = () => wrapper.get('[data-action="connect"]')
const connectEnabled = () => connectButton().attributes('aria-disabled') !== 'true'
const trustBox = () => wrapper.find('[role="alert"]')
const tick = () => wrapper.get('[role="checkbox"]')
const ticked = () => tick().attributes('data-state') === 'checked'
const button = (label: string) => wrapper.findAll('button').find((b) => b.text() === label)

async function type(name: string, text: string) {
  await field(name).setValue(text)
  await flushPromises()
}

beforeEach(() => {
  vi.useFakeTimers()
})
afterEach(() => {
  vi.useRealTimers()
})

describe('EnrollPanel', () => {
  it('shows the normalised address it will use and keeps Connect off until both texts are there', async () => {
    await mountPanel()
    expect(connectEnabled()).toBe(false)
    await type('hub', '   ')
    await type('code', 'abc')
    expect(connectEnabled()).toBe(false)
    await type('hub', 'https://Home.Kelmar.Example:8443/x')
    expect(wrapper.text()).toContain('using home.kelmar.example')
    expect(connectEnabled()).toBe(true)
    await type('hub', 'home.kelmar.example')
    expect(wrapper.text()).not.toContain('using ')
  })

  it('refuses an address with user information, and opens the code page only for a plain host', async () => {
    await mountPanel()
    await type('hub', 'good.example@evil.example')
    await type('code', 'abc')
    expect(wrapper.get('.y-field__message[data-kind="error"]').text()).toContain('host name')
    expect(connectEnabled()).toBe(false)
    await button('Get a code')!.trigger('click')
    expect(fake.openedUrls).toEqual([])

    await type('hub', 'Good.Example')
    await button('Get a code')!.trigger('click')
    await flushPromises()
    expect(fake.openedUrls).toEqual(['https://good.example/settings/devices'])
  })

  it('asks to trust an address from a link, shows its real host, and clears the tick when the host changes', async () => {
    useNavStore().applyNavigate({
      target: 'pair',
      pair: { hub: 'HTTPS://Home.Kelmar.Example:443/path', code: 'https://home.kelmar.example/enroll/c0de', from_external_link: true },
    })
    await mountPanel()
    expect(field('hub').element).toHaveProperty('value', 'HTTPS://Home.Kelmar.Example:443/path')
    expect(trustBox().get('[data-trust-host]').text()).toBe('home.kelmar.example')
    expect(trustBox().text()).toContain('I trust home.kelmar.example')
    expect(connectEnabled()).toBe(false)

    await tick().trigger('click')
    expect(ticked()).toBe(true)
    expect(connectEnabled()).toBe(true)

    // Same host, other spelling: the tick stays.
    await type('hub', 'home.kelmar.example')
    expect(ticked()).toBe(true)
    await type('hub', 'other.kelmar.example')
    expect(ticked()).toBe(false)
    expect(connectEnabled()).toBe(false)
    expect(trustBox().get('[data-trust-host]').text()).toBe('other.kelmar.example')
  })

  it('enrols on Return, shows the result, and sends only the code of a pasted link', async () => {
    fake.reply('enroll_device', { display_name: 'desk', hub_root_domain: 'home.kelmar.example' })
    fake.reply('daemon_start', '')
    fake.reply('daemon_status', { reachable: true, installed: true, binary: { path: '/x', source: 'path' }, socketPath: '/s', serviceDefinitionPath: null })
    fake.reply('get_status', { enrolled: true })
    await mountPanel()
    await type('hub', 'home.kelmar.example')
    await type('code', 'https://home.kelmar.example/enroll/c0de?utm=1')
    await wrapper.get('form').trigger('submit')
    expect(connectButton().text()).toBe('Connect')
    expect(connectButton().attributes('aria-busy')).toBe('true')
    await vi.advanceTimersByTimeAsync(REACHABILITY_POLL_MS)
    await flushPromises()
    expect(fake.callsOf('enroll_device')[0].args).toMatchObject({ pairingCode: 'c0de' })
    expect(wrapper.get('[data-line="done"]').text()).toBe('Enrolled as desk on home.kelmar.example.')
  })

  it('says "Starting service" while the service restarts after enrolling', async () => {
    fake.reply('enroll_device', { display_name: 'desk', hub_root_domain: 'h.example' })
    fake.reply('daemon_start', '')
    fake.reply('daemon_status', { reachable: false, installed: true, binary: { path: '/x', source: 'path' }, socketPath: '/s', serviceDefinitionPath: null })
    await mountPanel()
    await type('hub', 'h.example')
    await type('code', 'c')
    await connectButton().trigger('click')
    await flushPromises()
    expect(connectButton().text()).toBe('Starting service')
    expect(field('hub').attributes('disabled')).toBeDefined()
    await vi.advanceTimersByTimeAsync(REACHABILITY_POLL_MS * (REACHABILITY_POLL_ATTEMPTS + 1))
    expect(wrapper.get('[data-line="error"]').text()).toContain('did not come back up')
    expect(connectButton().text()).toBe('Connect')
  })

  it('adds the new-code line to a rejected code, and shows an outdated service as the restart notice', async () => {
    fake.fail('enroll_device', { code: 'pairing_code_rejected', message: 'The code was already used.' })
    await mountPanel()
    await type('hub', 'h.example')
    await type('code', 'c')
    await connectButton().trigger('click')
    await flushPromises()
    expect(wrapper.findAll('[data-line="error"] p').map((p) => p.text())).toEqual([
      'The code was already used.',
      "That code can't be reused. Get a new one.",
    ])
    expect(wrapper.find('[data-notice="outdated"]').exists()).toBe(false)

    fake.fail('enroll_device', { code: 'daemon_outdated', message: 'too old' })
    await connectButton().trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-line="error"]').exists()).toBe(false)
    expect(wrapper.get('[data-notice="outdated"]').text()).toContain('The running service (older build) can\'t enroll.')
  })

  it('offers a restart when the running service does not list enroll, naming its version', async () => {
    await mountPanel()
    const connection = useConnectionStore()
    connection.bridgeState = 'connected'
    connection.status = { version: '0.4.0', ops: ['status'] }
    await flushPromises()
    expect(wrapper.get('[data-notice="outdated"]').text()).toContain('The running service (0.4.0) can\'t enroll.')
    connection.status = { version: '0.5.0', ops: ['status', 'enroll'] }
    await flushPromises()
    expect(wrapper.find('[data-notice="outdated"]').exists()).toBe(false)
  })

  it('warns after a reset that left the old entry on the Kelmar until acknowledged', async () => {
    const reset = useDeenrollStore()
    reset.result = { server_revoked: false, server_detail: 'home.kelmar.example still lists this computer.' }
    reset.state = 'done'
    await mountPanel()
    const notice = wrapper.get('[data-notice="orphaned"]')
    expect(notice.text()).toContain('home.kelmar.example still lists this computer.')
    expect(notice.text()).toContain("Enrolling creates a new entry; it won't replace the old one.")
    await button('Got it')!.trigger('click')
    expect(wrapper.find('[data-notice="orphaned"]').exists()).toBe(false)
    expect(useEnrollmentStore().state).toBe('idle')
  })
})
