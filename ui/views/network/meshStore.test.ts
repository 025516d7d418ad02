import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { INSTALL_POLL_ATTEMPTS, INSTALL_POLL_MS, MESH_TEXT, useMeshStore } from './meshStore'

let fake: FakeShell

const meshState = (helperConnected: boolean) => ({
  config: { enabled: true, exit_node: false, use_exit: '', mesh_dns: true },
  engine: { state: 'connected', peers: [{ is_self: true, public_key: 'me' }, { public_key: 'p1', exit_node: true }] },
  helper: { connected: helperConnected, outdated: false },
  server_url: 'https://mesh.example',
  kill_switch_engaged: false,
})

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => {
  removeFakeShell()
  vi.useRealTimers()
})

describe('the mesh store', () => {
  it('leaves out this computer from the peers and keeps the state when a change fails', async () => {
    fake.reply('mesh_get', meshState(true)).fail('mesh_set', { code: 'unknown', message: 'the service said no' })
    const mesh = useMeshStore()
    await mesh.load()
    expect(mesh.peers.map((p) => p.public_key)).toEqual(['p1'])
    expect(mesh.exitCandidates).toHaveLength(1)
    expect(mesh.joined).toBe(true)

    await mesh.apply({ exit_node: true })
    expect(mesh.error).toBe('the service said no')
    expect(mesh.state?.config?.exit_node).toBe(false)
    expect(mesh.saving).toBe(false)
    expect(fake.callsOf('mesh_set')[0].args).toEqual({
      enabled: null, exitNode: true, useExit: null, clearExit: null, meshDns: null,
    })
  })

  it('after an install looks for the helper every second and stops once the service reaches it', async () => {
    vi.useFakeTimers()
    let looks = 0
    fake
      .reply('mesh_helper_install', 'installed')
      .reply('mesh_helper_status', { installed: true })
      .replyWith('mesh_get', () => meshState(++looks >= 3))
    const mesh = useMeshStore()
    const done = mesh.installHelper()
    expect(mesh.installing).toBe(true)
    for (let i = 0; i < INSTALL_POLL_ATTEMPTS; i++) await vi.advanceTimersByTimeAsync(INSTALL_POLL_MS)
    await done
    expect(looks).toBe(3)
    expect(fake.callsOf('mesh_helper_status')).toHaveLength(3)
    expect(mesh.installing).toBe(false)
    expect(mesh.error).toBeNull()
  })

  it('gives up quietly after the last look when the helper never answers', async () => {
    vi.useFakeTimers()
    fake.reply('mesh_helper_install', '').reply('mesh_helper_status', {}).reply('mesh_get', meshState(false))
    const mesh = useMeshStore()
    const done = mesh.installHelper()
    await vi.advanceTimersByTimeAsync(INSTALL_POLL_MS * (INSTALL_POLL_ATTEMPTS + 2))
    await done
    expect(fake.callsOf('mesh_get')).toHaveLength(INSTALL_POLL_ATTEMPTS)
    expect(mesh.error).toBeNull()
  })

  it('shows a cancelled prompt and does not wait for a helper', async () => {
    vi.useFakeTimers()
    fake.fail('mesh_helper_install', { code: 'tool_failed', message: 'The administrator prompt was cancelled.' })
    const mesh = useMeshStore()
    await mesh.installHelper()
    await vi.advanceTimersByTimeAsync(INSTALL_POLL_MS * 3)
    expect(mesh.error).toBe('The administrator prompt was cancelled.')
    expect(fake.callsOf('mesh_get')).toHaveLength(0)
    expect(mesh.installing).toBe(false)
  })

  it("patches the service's helper record and the settings from a state event, then reloads", async () => {
    fake.reply('mesh_get', meshState(true))
    const mesh = useMeshStore()
    await mesh.load()
    fake.replyWith('mesh_get', () => new Promise(() => {}))
    mesh.onMeshStateEvent({
      enabled: true, exit_node: true, use_exit: 'p1', kill_switch_engaged: true,
      helper_connected: false, helper_outdated: true,
    })
    expect(mesh.state?.config).toMatchObject({ exit_node: true, use_exit: 'p1', mesh_dns: true })
    expect(mesh.state?.kill_switch_engaged).toBe(true)
    expect(mesh.state?.helper).toEqual({ connected: false, outdated: true })
    expect(mesh.helper).toBeNull()
    expect(fake.callsOf('mesh_get')).toHaveLength(2)
  })

  it('only loads on an event that comes before any state', async () => {
    fake.reply('mesh_get', meshState(true))
    const mesh = useMeshStore()
    mesh.onMeshStateEvent({ enabled: false })
    await flushPromises()
    expect(mesh.state?.config?.enabled).toBe(true)
  })
})

describe('the mesh store on a time-out', () => {
  const timeout = { code: 'bridge_timeout', message: 'the background service did not respond in time' }
  it.each([
    ['a load', 'mesh_get', (mesh: ReturnType<typeof useMeshStore>) => mesh.load(), MESH_TEXT.loadTimedOut],
    ['a change', 'mesh_set', (mesh: ReturnType<typeof useMeshStore>) => mesh.apply({ mesh_dns: false }), MESH_TEXT.saveTimedOut],
    ['removing the helper', 'mesh_helper_uninstall', (mesh: ReturnType<typeof useMeshStore>) => mesh.uninstallHelper(), MESH_TEXT.uninstallTimedOut],
  ])('says what the page was doing for %s, not the bridge\'s words', async (_, cmd, act, sentence) => {
    fake.reply('mesh_get', meshState(true)).reply('mesh_helper_status', { installed: true }).fail(cmd, timeout)
    const mesh = useMeshStore()
    await act(mesh)
    expect(mesh.error).toBe(sentence)
  })
})
