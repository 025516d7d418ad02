import { afterEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import type { Component } from 'vue'
import type { DaemonStatus } from '@/ipc'
import { flushPromises } from '@/ipc/testing'
import { useConnectionStore, useNavStore } from '@/stores'
import { useViewTests } from '@/views/testing'
import DiagnosticsPanel from './DiagnosticsPanel.vue'
import LicensesPanel from './LicensesPanel.vue'
import ServicePanel from './ServicePanel.vue'
import SettingsView from './SettingsView.vue'
import ShutdownCard from './ShutdownCard.vue'
import UpdatesPanel from './UpdatesPanel.vue'
import { useDiagnosticsStore } from './diagnostics'
import { useUpdaterStore } from './updater'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper

async function mountIt(component: Component) {
  wrapper = await view.mountSettled(component)
  return wrapper
}

const buttons = () => wrapper.findAll('button').filter((b) => !b.classes('y-tabs__trigger'))
const labels = () => buttons().map((b) => b.text())
const light = (name: string) => wrapper.get(`[data-light="${name}"]`)
const facts = () => Object.fromEntries(wrapper.findAll('dl div').map((row) => [row.get('dt').text(), row.get('dd').text()]))

function daemonStatus(patch: Partial<DaemonStatus> = {}): DaemonStatus {
  return {
    reachable: true,
    installed: true,
    binary: { path: '/usr/bin/dazaduroz', source: 'path' },
    socketPath: '/run/user/1000/kestrune/kestrune.sock',
    serviceDefinitionPath: '/home/u/.config/systemd/user/sh.tavlo.kestrune.service',
    ...patch,
  }
}

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('ServicePanel', () => {
  it.each([
    [daemonStatus(), ['ok', 'Running'], ['Restart', 'Stop', 'Uninstall']],
    [daemonStatus({ reachable: false }), ['warn', 'Stopped'], ['Start', 'Uninstall']],
    [daemonStatus({ reachable: false, installed: false }), ['off', 'Not installed'], ['Install']],
    [daemonStatus({ reachable: false, installed: false, binary: { path: null, source: 'missing' } }), ['alert', 'Binary missing'], []],
  ])('offers the actions of the service state %#', async (status, [state, word], actions) => {
    fake.reply('daemon_status', status)
    await mountIt(ServicePanel)
    expect([light('service').attributes('data-state'), light('service').text()]).toEqual([state, word])
    expect(labels()).toEqual(actions)
  })

  it('follows the bridge while shown: the service going away and coming back changes what it says and offers', async () => {
    const missing = daemonStatus({ reachable: false, installed: false, binary: { path: null, source: 'missing' } })
    fake.reply('daemon_status', daemonStatus({ installed: false }))
    view.reach()
    await mountIt(ServicePanel)
    expect([light('service').text(), labels()]).toEqual(['Running', ['Restart', 'Stop']])

    fake.reply('daemon_status', missing)
    useConnectionStore().setBridgeState('disconnected', 'connection to kestruned closed')
    await flushPromises()
    expect([light('service').text(), labels()]).toEqual(['Binary missing', []])

    fake.reply('daemon_status', daemonStatus({ installed: false }))
    view.reach()
    await flushPromises()
    expect([light('service').text(), labels()]).toEqual(['Running', ['Restart', 'Stop']])
  })

  it('runs the service-control command of the button and shows its failure', async () => {
    fake.reply('daemon_status', daemonStatus({ reachable: false }))
    fake.fail('daemon_start', { code: 'tool_failed', message: 'systemctl exited with status 5: Unit not found.' })
    await mountIt(ServicePanel)
    await wrapper.get('[data-action="start"]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_start')).toHaveLength(1)
    expect(wrapper.get('[data-line="error"]').text()).toBe('systemctl exited with status 5: Unit not found.')
  })

  it.each([
    ['/Users/u/Library/LaunchAgents/sh.tavlo.kestrune.plist', '~/Library/Logs/kestrune'],
    ['Task Scheduler\\kestrune', '%LOCALAPPDATA%\\kestrune\\logs'],
    ['/home/u/.config/systemd/user/sh.tavlo.kestrune.service', undefined],
  ])('lists the facts of a definition at %s', async (definition, logs) => {
    fake.reply('daemon_status', daemonStatus({ serviceDefinitionPath: definition }))
    const connection = useConnectionStore()
    connection.bridgeState = 'connected'
    connection.status = { version: '0.5.15' }
    await mountIt(ServicePanel)
    expect(facts()).toEqual({
      Version: '0.5.15',
      Binary: '/usr/bin/dazaduroz (path)',
      'Control socket': '/run/user/1000/kestrune/kestrune.sock',
      'Starts at login': 'Yes',
      ...(logs ? { Logs: logs } : {}),
    })
  })
})

describe('UpdatesPanel', () => {
  it('says a build without updates is not configured, with no error line', async () => {
    fake.updater.check = () => Promise.reject('the updater is not configured: the public key is missing')
    await mountIt(UpdatesPanel)
    await wrapper.get('[data-action="check"]').trigger('click')
    await flushPromises()
    expect(light('updates').text()).toBe('Not configured')
    expect(wrapper.get('[data-line="unconfigured"]').text()).toBe("Updates aren't configured for this build.")
    expect(wrapper.find('[data-line="error"]').exists()).toBe(false)
  })

  it('shows a failed check with its text', async () => {
    fake.updater.check = () => Promise.reject('could not reach the update feed: the public key pin failed')
    await mountIt(UpdatesPanel)
    await wrapper.get('[data-action="check"]').trigger('click')
    await flushPromises()
    expect([light('updates').attributes('data-state'), light('updates').text()]).toEqual(['alert', 'Check failed'])
    expect(wrapper.get('[data-line="error"]').text()).toBe('could not reach the update feed: the public key pin failed')
  })

  it('offers a found update with its notes, then shows the download bar', async () => {
    fake.updater.check = async () => ({ version: '0.6.0', body: 'Faster.\nFixes.' })
    fake.updater.download = (onProgress) => {
      onProgress({ event: 'Started', contentLength: 200 })
      onProgress({ event: 'Progress', chunkLength: 75 })
      return new Promise(() => {})
    }
    await mountIt(UpdatesPanel)
    await wrapper.get('[data-action="check"]').trigger('click')
    await flushPromises()
    expect(facts()).toEqual({ Current: '0.0.0-test', Available: '0.6.0' })
    expect(wrapper.get('pre').text()).toBe('Faster.\nFixes.')
    await wrapper.get('[data-action="install"]').trigger('click')
    await flushPromises()
    expect(useUpdaterStore().state).toBe('downloading')
    expect(wrapper.get('[role="progressbar"]').attributes('aria-valuenow')).toBe('38')
    expect(wrapper.text()).toContain('Downloading')
    expect(wrapper.get('[data-action="check"]').attributes('aria-disabled')).toBe('true')
  })
})

describe('ShutdownCard', () => {
  it.each([
    [{ code: 'bridge_disconnected', message: 'The service is not connected.' }, 'The service is not connected.'],
    [
      { code: 'bridge_timeout', message: 'the background service did not respond in time' },
      "This computer couldn't stop the service just now. Try again in a moment.",
    ],
  ])('stops the service only after confirmation and shows a failure: %o', async (failure, text) => {
    fake.fail('shutdown_daemon', failure)
    await mountIt(ShutdownCard)
    await wrapper.get('[data-action="shutdown"]').trigger('click')
    await flushPromises()
    const dialog = document.querySelector('.y-alert-dialog')!
    expect(dialog.querySelector('h2')?.textContent).toBe('Stop the service?')
    expect(fake.callsOf('shutdown_daemon')).toHaveLength(0)
    dialog.querySelector<HTMLButtonElement>('.y-alert-dialog__confirm')!.click()
    await flushPromises()
    expect(fake.callsOf('shutdown_daemon')).toHaveLength(1)
    expect(wrapper.get('[data-line="error"]').text()).toBe(text)
  })
})

describe('LicensesPanel', () => {
  it('loads the embedded notices, and offers to try again after a failure', async () => {
    const fetched = vi
      .fn()
      .mockResolvedValueOnce(new Response('gone', { status: 404 }))
      .mockRejectedValueOnce(new TypeError('Load failed'))
      .mockResolvedValueOnce(new Response('vue 3.5 (MIT)\n\n<b>not markup</b>', { status: 200 }))
    vi.stubGlobal('fetch', fetched)
    await mountIt(LicensesPanel)
    expect(fetched).toHaveBeenCalledWith('/THIRD-PARTY-NOTICES.txt')
    expect(wrapper.get('[data-line="error"]').text()).toBe("The license list couldn't be loaded.")
    await wrapper.get('[data-action="retry"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-line="error"]').exists()).toBe(true)
    await wrapper.get('[data-action="retry"]').trigger('click')
    await flushPromises()
    const notices = wrapper.get('[data-notices]')
    expect(notices.text()).toBe('vue 3.5 (MIT)\n\n<b>not markup</b>')
    expect(notices.find('b').exists()).toBe(false)
  })
})

describe('DiagnosticsPanel', () => {
  const check = (id: string, status: string) => ({ id, label: id, status, detail: `${id} detail` })

  it.each([
    [[], ['off', 'Not run']],
    [[check('a', 'ok'), check('b', 'fail')], ['alert', '1 problem']],
    [[check('a', 'ok'), check('b', 'fail'), check('c', 'warn'), check('d', 'fail')], ['alert', '2 problems']],
    [[check('a', 'ok'), check('c', 'warn')], ['warn', 'Needs attention']],
    [[check('a', 'ok'), check('i', 'info')], ['ok', 'All clear']],
  ])('the title light for checks %#', async (checks, [state, word]) => {
    fake.reply('get_diagnostics', { checks, generated_at_unix: 1_760_000_000 })
    await mountIt(DiagnosticsPanel)
    await useDiagnosticsStore().run()
    await flushPromises()
    expect([light('overall').attributes('data-state'), light('overall').text()]).toEqual([state, word])
  })

  it('lists the checks worst first and copies the report, reading "Copied" for two seconds', async () => {
    vi.useFakeTimers()
    const written: string[] = []
    let clipboardWorks = true
    vi.stubGlobal('navigator', {
      clipboard: {
        writeText: async (text: string) => {
          if (!clipboardWorks) throw new Error('not allowed')
          written.push(text)
        },
      },
    })
    fake.reply('get_diagnostics', {
      checks: [check('socket', 'ok'), check('cert', 'fail')],
      generated_at_unix: 1_760_000_000,
      daemon: { version: '0.5.15', os: 'linux' },
      session: { state: 'offline', parked: true },
    })
    await mountIt(DiagnosticsPanel)
    expect(labels()).toEqual(['Run diagnostics', 'Reconnect'])
    await wrapper.get('[data-action="run"]').trigger('click')
    await flushPromises()
    expect(wrapper.findAll('.diagnostics__check').map((row) => row.text())).toEqual([
      'certFailcert detail',
      'socketOKsocket detail',
    ])
    expect(wrapper.get('[data-line="generated"]').text()).toMatch(/^Generated .+ · service 0\.5\.15 · linux$/)
    expect(wrapper.get('[data-line="parked"]').text()).toContain('Session stopped after an error')
    expect(wrapper.get('[data-action="reconnect"]').attributes('data-tone')).toBe('danger')

    const copy = wrapper.get('[data-action="copy"]')
    await copy.trigger('click')
    await flushPromises()
    expect(written).toEqual([useDiagnosticsStore().copyText])
    expect(copy.text()).toBe('Copied')
    await vi.advanceTimersByTimeAsync(1_500)
    await copy.trigger('click')
    await flushPromises()
    await vi.advanceTimersByTimeAsync(1_500)
    expect(copy.text()).toBe('Copied')
    await vi.advanceTimersByTimeAsync(500)
    expect(copy.text()).toBe('Copy report')

    clipboardWorks = false
    await copy.trigger('click')
    await flushPromises()
    expect(copy.text()).toBe('Copy report')
  })
})

describe('SettingsView', () => {
  it('shows the section the navigation asks for and writes the chosen tab back', async () => {
    fake.reply('daemon_status', daemonStatus())
    const nav = useNavStore()
    nav.applyNavigate({ target: 'settings', section: 'shutdown' })
    await mountIt(SettingsView)
    expect(wrapper.get('h1').text()).toBe('Settings')
    expect(wrapper.findAll('.y-tabs__trigger').map((t) => t.text())).toEqual([
      'Service', 'Updates', 'Diagnostics', 'Device', 'Licenses',
    ])
    expect(wrapper.find('.card--danger').exists()).toBe(true)
    expect(wrapper.text()).toContain('Every capability goes offline until the service is started again.')

    const connection = useConnectionStore()
    connection.bridgeState = 'connected'
    connection.status = { session_state: 'revoked', ops: ['deenroll'] }
    await flushPromises()
    expect(wrapper.find('.card--recovery').exists()).toBe(true)

    const updates = wrapper.findAll('.y-tabs__trigger').find((t) => t.text() === 'Updates')!
    await updates.trigger('mousedown', { button: 0 })
    await flushPromises()
    expect(nav.settingsSection).toBe('updates')
    expect(wrapper.find('[data-light="updates"]').exists()).toBe(true)
  })
})
