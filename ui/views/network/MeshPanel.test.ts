import { describe, expect, it } from 'vitest'
import { flushPromises } from '@/ipc/testing'
import { useConnectionStore } from '@/stores'
import { useViewTests } from '@/views/testing'
import MeshPanel from './MeshPanel.vue'
import { MESH_TEXT, useMeshStore } from './meshStore'

const view = useViewTests()
const fake = view.fake

const helperStatus = (over = {}) => ({
  installed: true, running: true, installedVersion: '1', bundledVersion: '1',
  bundled: { path: '/opt/k/kestrune-meshd', source: 'bundled' }, outdated: false, socketPath: '/run/m.sock', ...over,
})

function state(useExit: string, exitRouteActive = false) {
  return {
    config: { enabled: true, exit_node: false, use_exit: useExit, mesh_dns: true },
    engine: {
      state: 'connected', fqdn: 'desk.mesh', dns_zone: 'mesh', exit_route_active: exitRouteActive,
      peers: [
        { public_key: 'tower-key', label: 'tower', exit_node: true, online: true, last_handshake_secs: 5, address: '10.0.0.2', tx_bytes: 1536, rx_bytes: 20 },
        { public_key: 'NOLABELxyz', online: false, last_handshake_secs: null, address: '10.0.0.3' },
      ],
    },
    helper: { connected: true },
    server_url: 'https://mesh.example',
  }
}

async function mountPanel(meshState: unknown, helper = helperStatus()) {
  fake.reply('mesh_get', meshState).reply('mesh_helper_status', helper).reply('mesh_set', meshState)
  const connection = useConnectionStore()
  connection.setBridgeState('connected')
  const wrapper = await view.mountSettled(MeshPanel)
  return wrapper
}


describe('MeshPanel', () => {
  it('names an exit node that left the network, and warns with "that device"', async () => {
    const wrapper = await mountPanel(state('gone-key'))
    const traffic = wrapper.get('[data-card="traffic"]').text()
    expect(traffic).toContain('A device not on the network now')
    expect(traffic).toContain('Not active: that device is offline or stopped offering.')
  })

  it('lists peers by label and zone, or by the start of their key, with their tunnel and traffic', async () => {
    const wrapper = await mountPanel(state(''))
    const rows = wrapper.findAll('.mesh-peer').map((row) => row.text().replace(/\s+/g, ' '))
    expect(rows[0]).toContain('tower.mesh')
    expect(rows[0]).toContain('Exit node')
    expect(rows[0]).toContain('5s ago · tx 2 KB · rx 20 B')
    expect(rows[0]).toContain('Direct')
    expect(rows[1]).toContain('NOLABELx')
    expect(rows[1]).not.toContain('NOLABELx.mesh')
    expect(rows[1]).toContain('never')
    expect(rows[1]).toContain('Offline')
    expect(wrapper.get('[data-card="devices"]').text()).toContain('1 of 2 online')
  })

  it('lets names and addresses break only after their dots', async () => {
    const wrapper = await mountPanel(state(''))
    // The text with each break opportunity as "|".
    const breaks = (element: Element) =>
      [...element.childNodes].map((node) => (node.nodeName === 'WBR' ? '|' : node.nodeName === 'SPAN' ? node.textContent : '')).join('')
    const html = (selector: string) => breaks(wrapper.get(selector).element)
    expect(html('.mesh-peer__name')).toBe('tower.|mesh')
    expect(html('.mesh-peer__address')).toBe('10.|0.|0.|2')
    expect(html('.mesh-facts .y-key-value__value .dotted-name')).toBe('desk.|mesh')
  })

  it('sends a switch change only when it differs from the settings', async () => {
    const wrapper = await mountPanel(state(''))
    const exitSwitch = wrapper.get('[data-card="traffic"] button[role="switch"]')
    await exitSwitch.trigger('click')
    await flushPromises()
    expect(fake.callsOf('mesh_set').map((c) => c.args?.exitNode)).toEqual([true])
  })

  it('offers no install when this build has no helper, and says what to do', async () => {
    const wrapper = await mountPanel(state(''), helperStatus({ installed: false, bundled: { path: null, source: 'missing' } }))
    const box = wrapper.get('[data-helper-box]')
    expect(box.text()).toContain("This build doesn't include the helper.")
    expect(box.text()).toContain('beside the kestrune program')
    const install = box.findAll('button').find((b) => b.text() === 'Install helper')!
    expect(install.attributes('aria-disabled')).toBe('true')
    await install.trigger('click')
    expect(fake.callsOf('mesh_helper_install')).toHaveLength(0)
  })

  it('renders texts from other devices as text', async () => {
    const hostile = state('')
    hostile.engine.peers[0].label = '<img src=x onerror=alert(1)>'
    const wrapper = await mountPanel(hostile)
    expect(wrapper.find('.mesh-peer img').exists()).toBe(false)
    expect(wrapper.get('.mesh-peer__name').text()).toContain('<img src=x')
  })

  it('shows a failure with no state as the whole panel', async () => {
    fake.fail('mesh_get', { code: 'bridge_timeout', message: 'the background service did not respond in time' }).reply('mesh_helper_status', helperStatus())
    view.reach()
    const wrapper = view.mount(MeshPanel, { attachTo: null })
    await flushPromises()
    expect(wrapper.text()).toBe(MESH_TEXT.loadTimedOut)
    expect(useMeshStore().state).toBeNull()
  })
})
