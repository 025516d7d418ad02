import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { defineComponent, h, nextTick } from 'vue'
import { EVENTS } from '@/ipc'
import { deferred, flushPromises } from '@/ipc/testing'
import { useNavStore } from '@/stores'
import { useViewTests } from '@/views/testing'
import App from './App.vue'
import AppStrip from './AppStrip.vue'
import { usePageStrip } from '@/views/shared/usePageStrip'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

type Bridge = 'connected' | 'disconnected' | 'connecting'

function scriptService(bridge: Bridge, status: Record<string, unknown> | null = null) {
  fake
    .reply('get_bridge_state', { state: bridge })
    .reply('list_pending_approvals', [])
    .reply('list_pending_host_actions', [])
    .reply('list_pending_sign_ins', [])
    .reply('list_pending_keeper_requests', [])
    .reply('take_pending_navigate', null)
    .reply('daemon_status', { reachable: bridge === 'connected', installed: true, binary: { source: 'bundled' } })
  if (status) fake.reply('get_status', status)
  else fake.replyWith('get_status', () => new Promise(() => {}))
}

async function mountApp() {
  wrapper = view.mount(App)
  await pageLoaded()
  return wrapper
}

const light = () => wrapper!.get('.y-status-light')
const stripLine = () => wrapper!.get('.strip__line').text()
const killButton = () => wrapper!.get('.strip button')
const heading = () => wrapper!.get('.wyx-frame__stage h1').text()
/** A built page arrives as its own chunk, and one after the first is built once a frame has been drawn; wait for it before reading the stage. */
async function pageLoaded() {
  await vi.dynamicImportSettled()
  await vi.waitFor(() => expect(wrapper!.find('.wyx-frame__stage > *').exists()).toBe(true))
  await flushPromises()
}

beforeEach(() => {
  fake.setVersion('0.5.15')
  usePageStrip().clearStrip()
})
afterEach(() => {
  vi.useRealTimers()
})

describe('the main window frame', () => {
  it('shows the rail, the strip and the chosen page in their areas', async () => {
    scriptService('connected', { session_state: 'connected', enrolled: true, hub_root_domain: 'home.kelmar.example' })
    await mountApp()
    const frame = wrapper!.get('.wyx-frame')
    expect(frame.find('.wyx-frame__rail nav[aria-label="kestrune"]').exists()).toBe(true)
    expect(frame.find('header.wyx-frame__strip .strip').exists()).toBe(true)
    expect(frame.find('main.wyx-frame__stage').exists()).toBe(true)
    const items = wrapper!.findAll('.y-sidebar__item')
    expect(items.map((item) => item.text())).toEqual([
      'This computer', 'Machines', 'Secrets', 'Studio', 'Training', 'Library', 'Permissions', 'Plug-ins',
      'Lending', 'Network', 'Activity', 'Settings',
    ])
    expect(items.every((item) => item.element.tagName === 'BUTTON')).toBe(true)
    expect(items.every((item) => item.find('svg.app-icon').exists())).toBe(true)
    expect(items[0].attributes('aria-current')).toBe('page')
    expect(heading()).toBe('This computer')
    expect(light().attributes('data-state')).toBe('ok')
    expect(wrapper!.get('.strip__kelmar').text()).toBe('home.kelmar.example')
    expect(wrapper!.get('.rail__version').text()).toBe('kestrune 0.5.15')
  })

  it('switches the page when a rail item is clicked, discarding the previous page', async () => {
    scriptService('connected', { session_state: 'connected' })
    await mountApp()
    const event = new MouseEvent('click', { bubbles: true, cancelable: true })
    wrapper!.findAll('.y-sidebar__item')[8].element.dispatchEvent(event)
    await nextTick()
    expect(event.defaultPrevented).toBe(true)
    await pageLoaded()
    expect(heading()).toBe('Lending')
    expect(wrapper!.findAll('.wyx-frame__stage h1')).toHaveLength(1)
    expect(wrapper!.findAll('.y-sidebar__item')[8].attributes('aria-current')).toBe('page')
    expect(wrapper!.findAll('.y-sidebar__item')[0].attributes('aria-current')).toBeUndefined()
    await wrapper!.findAll('.y-sidebar__item')[11].trigger('click')
    // A built page arrives as its own chunk, which the test runner compiles on first use.
    await vi.waitFor(() => expect(heading()).toBe('Settings'), { timeout: 30_000 })
  })

  it('while the service is unreachable: alert light, "Service not running", kill switch disabled, empty strip line', async () => {
    scriptService('disconnected')
    await mountApp()
    expect(light().attributes('data-state')).toBe('alert')
    expect(light().get('[role="img"]').attributes('aria-label')).toBe('Service not running')
    expect(wrapper!.get('.strip__kelmar').text()).toBe('Service not running')
    expect(killButton().attributes('aria-disabled')).toBe('true')
    // The page wrote "Service not running", the same as the label, so the line stays empty.
    expect(usePageStrip().strip.value).toBe('Service not running')
    expect(stripLine()).toBe('')

    await killButton().trigger('click')
    expect(fake.callsOf('set_kill_switch')).toHaveLength(0)

    // A page whose body needs the service shows the shared empty state, whose button opens This computer.
    useNavStore(view.pinia).openTab('machines')
    // The page's view is its own chunk: it appears once loaded.
    await vi.waitFor(() => expect(wrapper!.get('.wyx-frame__stage h2').text()).toContain('Service not running'), { timeout: 30_000 })
    await wrapper!.get('.wyx-frame__stage .y-empty-state button').trigger('click')
    await pageLoaded()
    expect(wrapper!.find('.wyx-frame__stage [data-testid="daemon-recovery"]').exists()).toBe(true)
    expect(heading()).toBe('Service not running')
  })

  it('reachable without a status record: label "Unknown", light off', async () => {
    scriptService('connected')
    await mountApp()
    expect(light().attributes('data-state')).toBe('off')
    expect(wrapper!.get('.strip__kelmar').text()).toBe('Unknown')
    expect(killButton().attributes('aria-disabled')).toBeUndefined()
  })

  it.each([
    ['connected', 'ok', 'Connected', false],
    ['connecting', 'warn', 'Connecting', true],
    ['revoked', 'alert', 'Revoked', false],
    ['reenroll_required', 'alert', 'Re-enrollment required', false],
    ['broken', 'alert', 'Needs reset', false],
    ['offline', 'off', 'Offline', false],
    ['something_new', 'off', 'Unknown', false],
    ['constructor', 'off', 'Unknown', false],
  ])('session %s gives a %s light labelled %j', async (session, state, label, pulse) => {
    scriptService('connected', { session_state: session })
    await mountApp()
    expect(light().attributes('data-state')).toBe(state)
    expect(light().attributes('data-pulse') !== undefined).toBe(pulse)
    expect(wrapper!.get('.strip__kelmar').text()).toBe(label)
  })

  it('while the kill switch is engaged: the stopped line whatever the page says, and "Resume access" releases it', async () => {
    scriptService('connected', { session_state: 'connected', kill_switch_engaged: true })
    const answer = deferred()
    fake.replyWith('set_kill_switch', () => answer.promise)
    await mountApp()
    usePageStrip().setStrip('3 grants')
    await nextTick()
    const strip = wrapper!.get('.strip')
    expect(strip.classes()).toContain('strip--stopped')
    expect(stripLine()).toBe('All access stopped. Nothing can use this computer.')
    expect(killButton().text()).toBe('Resume access')
    expect(killButton().attributes()).toMatchObject({ 'aria-pressed': 'true', 'data-variant': 'solid', 'data-tone': 'accent' })

    await killButton().trigger('click')
    expect(fake.callsOf('set_kill_switch').map((c) => c.args)).toEqual([{ engaged: false }])
    // Until the service answers, the button shows the service's position and waits.
    expect(strip.classes()).toContain('strip--stopped')
    expect(killButton().text()).toBe('Resume access')
    expect(killButton().attributes('aria-busy')).toBe('true')
    answer.resolve({ engaged: false })
    await flushPromises()
    expect(strip.classes()).not.toContain('strip--stopped')
    expect(stripLine()).toBe('3 grants')
    expect(killButton().text()).toBe('Stop all access')
    expect(killButton().attributes()).toMatchObject({ 'aria-pressed': 'false', 'data-variant': 'outline', 'data-tone': 'neutral' })
  })

  it('says on the strip line why a change failed, keeping the position', async () => {
    scriptService('connected', { session_state: 'connected', kill_switch_engaged: false })
    fake.fail('set_kill_switch', { code: 'bridge_timeout', message: 'the service did not answer in time' })
    await mountApp()
    usePageStrip().setStrip('2 machines')
    await killButton().trigger('click')
    await flushPromises()
    expect(killButton().text()).toBe('Stop all access')
    expect(stripLine()).toBe('Could not stop access: the service did not answer in time')
    expect(wrapper!.get('.strip__line').attributes('role')).toBe('alert')
  })

  it('follows a kill-switch change made elsewhere, such as from the tray', async () => {
    scriptService('connected', { session_state: 'connected', kill_switch_engaged: false })
    await mountApp()
    fake.emit(EVENTS.killSwitchChanged, { engaged: true })
    await flushPromises()
    expect(killButton().text()).toBe('Resume access')
    expect(stripLine()).toBe('All access stopped. Nothing can use this computer.')
    fake.emit(EVENTS.killSwitchChanged, { engaged: false })
    await flushPromises()
    expect(killButton().text()).toBe('Stop all access')
  })

  it('follows navigation requests from events and the one waiting at start', async () => {
    scriptService('connected', { session_state: 'connected' })
    fake.reply('take_pending_navigate', { target: 'settings', section: 'updates' })
    await mountApp()
    const nav = useNavStore(view.pinia)
    expect(nav.activeTab).toBe('settings')
    expect(nav.settingsSection).toBe('updates')

    fake.emit(EVENTS.navigate, { target: 'plugins', plugin_id: 'mail' })
    // The page's view arrives as its own chunk.
    await vi.waitFor(() => expect(heading()).toBe('Plug-ins'), { timeout: 30_000 })
    expect(nav.highlightedPlugin).toBe('mail')
  })

  it('applies a request that comes both ways twice, ending on the same page', async () => {
    scriptService('connected', { session_state: 'connected' })
    const pending = deferred()
    fake.replyWith('take_pending_navigate', () => pending.promise)
    wrapper = view.mount(App, { attachTo: null })
    const nav = useNavStore(view.pinia)
    const applied = vi.spyOn(nav, 'applyNavigate')
    await flushPromises()
    fake.emit(EVENTS.navigate, { target: 'donation' })
    pending.resolve({ target: 'donation' })
    await pageLoaded()
    expect(applied).toHaveBeenCalledTimes(2)
    expect(heading()).toBe('Lending')
  })

  it('keeps the current page when the pending navigation fails, and stops listening when unmounted', async () => {
    scriptService('connected', { session_state: 'connected' })
    fake.fail('take_pending_navigate', { code: 'unknown', message: 'no' })
    fake.reply('get_status', { session_state: 'connected', enrolled: true })
    await mountApp()
    expect(heading()).toBe('This computer')
    expect(fake.listenerCount(EVENTS.navigate)).toBe(1)
    wrapper!.unmount()
    wrapper = null
    await flushPromises()
    expect(fake.listenerCount(EVENTS.navigate)).toBe(0)
    expect(fake.listenerCount(EVENTS.bridgeState)).toBe(0)
    expect(fake.listenerCount(EVENTS.lab)).toBe(0)
  })

  it('starts an installed, stopped service on mount and leaves a running one alone', async () => {
    vi.useFakeTimers()
    scriptService('disconnected')
    fake.reply('daemon_status', { reachable: false, installed: true, binary: { source: 'bundled' } })
    fake.reply('daemon_start', null)
    await mountApp()
    expect(fake.callsOf('daemon_start')).toHaveLength(1)
    wrapper!.unmount()
    wrapper = null

    fake.calls.length = 0
    view.freshStores()
    fake.reply('daemon_status', { reachable: true, installed: true, binary: { source: 'bundled' } })
    await mountApp()
    // The start-up look, and the service card's own look when it is shown.
    expect(fake.callsOf('daemon_status').length).toBeGreaterThanOrEqual(1)
    expect(fake.callsOf('daemon_start')).toHaveLength(0)
  })

  it('shows no version line without a version', async () => {
    scriptService('connected', { session_state: 'connected' })
    fake.setVersion(new Error('no version'))
    await mountApp()
    expect(wrapper!.find('.rail__version').exists()).toBe(false)
  })
})

describe('the waiting button on the strip', () => {
  const ids = (n: number, key: string) => Array.from({ length: n }, (_, i) => ({ [key]: `${key}-${i}`, expires_in_ms: 60_000 }))
  const waitingButton = () => wrapper!.findAll('.strip button').find((b) => /waiting/.test(b.text()))

  it.each([
    [1, 3, 0, '1 request waiting'],
    [2, 0, 0, '2 requests waiting'],
    [0, 3, 0, '3 waiting on you'],
    [0, 0, 2, undefined],
  ])('with %i approvals, %i host actions and %i sign-ins reads %j', async (approvals, hostActions, signIns, text) => {
    scriptService('connected', { session_state: 'connected' })
    fake
      .reply('list_pending_approvals', ids(approvals, 'invocation_id'))
      .reply('list_pending_host_actions', ids(hostActions, 'request_id'))
      .reply('list_pending_sign_ins', ids(signIns, 'sign_in_id'))
    await mountApp()
    expect(waitingButton()?.text()).toBe(text)
  })

  it('follows the events and brings the approval window forward when pressed', async () => {
    scriptService('connected', { session_state: 'connected' })
    fake.reply('focus_approval_window', null)
    await mountApp()
    expect(waitingButton()).toBeUndefined()
    fake.emit(EVENTS.approvalRequest, { invocation_id: 'a', prompt_timeout_seconds: 30 })
    await flushPromises()
    await waitingButton()!.trigger('click')
    expect(fake.callsOf('focus_approval_window')).toHaveLength(1)
    fake.emit(EVENTS.approvalResolved, { invocation_id: 'a' })
    await flushPromises()
    expect(waitingButton()).toBeUndefined()
  })
})

describe('usePageStrip', () => {
  it('gives every caller the same line, which the strip shows', async () => {
    fake.reply('get_status', {})
    const writer = defineComponent(() => {
      usePageStrip().setStrip('4 models')
      return () => h(AppStrip)
    })
    wrapper = view.mount(writer, { attachTo: null })
    await nextTick()
    expect(wrapper.get('.strip__line').text()).toBe('4 models')
    usePageStrip().clearStrip()
    await nextTick()
    expect(wrapper.get('.strip__line').text()).toBe('')
    expect(wrapper.get('.strip__line').attributes('aria-live')).toBe('polite')
  })

  it('holds the whole line in its tooltip, for when a narrow window cuts it, and none while empty', async () => {
    fake.reply('get_status', {})
    const line = 'Training support-bot v2 · step 412 of 1800 · about 21 min left'
    wrapper = view.mount(AppStrip, { attachTo: null })
    usePageStrip().setStrip(line)
    await nextTick()
    expect(wrapper.get('.strip__line').attributes('title')).toBe(line)
    usePageStrip().clearStrip()
    await nextTick()
    expect(wrapper.get('.strip__line').attributes('title')).toBeUndefined()
  })
})
