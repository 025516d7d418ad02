import { describe, expect, it } from 'vitest'
import {
  exitChoices,
  exitPatch,
  handshakeAge,
  meshConditions,
  meshStripText,
  peerDisplayName,
  statusLight,
  trafficBinaryUnits,
  tunnelWord,
  type LocalHelper,
  type MeshPeer,
  type MeshState,
} from './meshWords'

const peer = (over: Partial<MeshPeer> = {}): MeshPeer => ({
  public_key: 'KEYabcdefghij',
  online: true,
  last_handshake_secs: 10,
  ...over,
})

const localHelper = (over: Partial<LocalHelper> = {}): LocalHelper => ({
  installed: true,
  running: true,
  installedVersion: '1.0',
  bundledVersion: '1.0',
  bundled: { path: '/opt/kestrune/kestrune-meshd', source: 'bundled' },
  outdated: false,
  socketPath: '/run/kestrune-mesh.sock',
  ...over,
})

describe('peer words', () => {
  it.each([
    [{ label: 'desk', name: 'desk-host' }, 'desk'],
    [{ label: '', name: 'laptop' }, 'laptop'],
    [{ label: null, name: null }, 'KEYabcde'],
  ])('names %o as %s', (fields, name) => {
    expect(peerDisplayName(peer(fields))).toBe(name)
  })

  it.each([
    [{ last_handshake_secs: 179 }, 'Direct', 'ok'],
    [{ last_handshake_secs: 179, via_relay: true }, 'Relayed', 'ok'],
    [{ last_handshake_secs: 180 }, 'No tunnel yet', 'warn'],
    [{ last_handshake_secs: null }, 'No tunnel yet', 'warn'],
    [{ online: false, last_handshake_secs: 5 }, 'Offline', 'off'],
  ])('the tunnel of %o reads %s', (fields, label, state) => {
    expect(tunnelWord(peer(fields))).toMatchObject({ label, state })
  })

  it.each([
    [null, 'never'],
    [0, '0s ago'],
    [59, '59s ago'],
    [60, '1m ago'],
    [3599, '59m ago'],
    [3600, '1h ago'],
    [7300, '2h ago'],
  ])('a handshake %s seconds old reads %s', (secs, words) => {
    expect(handshakeAge(secs)).toBe(words)
  })

  it.each([
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [1048576, '1.0 MB'],
    [1024 ** 3 * 1.5, '1.50 GB'],
  ])('%d bytes read %s', (bytes, words) => {
    expect(trafficBinaryUnits(bytes)).toBe(words)
  })
})

describe('the status light', () => {
  const on = (over: Partial<MeshState> = {}): MeshState => ({
    config: { enabled: true },
    server_url: 'https://mesh.example',
    helper: { connected: true },
    engine: { state: 'connected' },
    ...over,
  })
  it.each<[string, MeshState | null, LocalHelper | null, string | null, string]>([
    ['no state', null, null, 'connected', 'Off'],
    ['switched off', on({ config: { enabled: false }, kill_switch_engaged: true }), null, 'connected', 'Off'],
    ['kill switch', on({ kill_switch_engaged: true }), localHelper({ installed: false }), 'connected', 'Stopped'],
    ['no settings yet, session down', on({ server_url: undefined }), null, 'offline', 'Waiting for your Kelmar'],
    ['no settings, session up', on({ server_url: undefined }), null, 'connected', 'Not available'],
    ['helper not installed', on(), localHelper({ installed: false }), 'connected', 'Helper not installed'],
    ['helper silent', on({ helper: { connected: false } }), localHelper(), 'connected', 'Helper not running'],
    ['joined', on(), localHelper(), 'connected', 'Joined'],
    ['reconnecting', on({ engine: { state: 'reconnecting' } }), null, 'connected', 'Reconnecting'],
    ['joining', on({ engine: { state: 'joining' } }), null, 'connected', 'Joining'],
    ['no engine', on({ engine: null }), null, 'connected', 'Not connected'],
  ])('%s: %s', (_case, state, helper, session, label) => {
    expect(statusLight(state, meshConditions(state, helper, session)).label).toBe(label)
  })

  it('counts a helper that is not shipped and not installed as missing and not installable', () => {
    const conditions = meshConditions(
      { config: { enabled: true }, server_url: 'x' },
      localHelper({ installed: false, bundled: { path: null, source: 'missing' } }),
      'connected',
    )
    expect(conditions).toMatchObject({ helperMissing: true, helperShipped: false })
  })
})

describe('the strip', () => {
  const joined = (fqdn: string | null): MeshState => ({ config: { enabled: true }, engine: { state: 'connected', fqdn } })
  it.each<[boolean, MeshState | null, number, string]>([
    [false, joined('a'), 0, 'Service not running'],
    [true, null, 0, ''],
    [true, { config: { enabled: false } }, 0, 'Off'],
    [true, { ...joined('a'), kill_switch_engaged: true }, 0, 'Stopped'],
    [true, { config: { enabled: true }, engine: { state: 'joining' } }, 0, 'Joining'],
    [true, { config: { enabled: true }, engine: { state: 'down' } }, 0, 'Not connected'],
    [true, joined('desk.mesh'), 1, 'Joined · desk.mesh · 1 peer'],
    [true, joined(''), 3, 'Joined · 3 peers'],
  ])('reachable %s, %o, %d peers: "%s"', (reachable, state, count, text) => {
    expect(meshStripText(reachable, state, Array.from({ length: count }, () => peer()))).toBe(text)
  })
})

describe('the exit choice', () => {
  const exitA = peer({ public_key: 'A-key', label: 'tower', exit_node: true })
  const exitB = peer({ public_key: 'B-key', name: 'cabin', exit_node: true, online: false })

  it('lists own connection, candidates with offline marks, and an unknown chosen key last', () => {
    expect(exitChoices([exitA, exitB], [exitA, exitB], 'Z-key')).toEqual([
      { value: '', label: "This computer's own connection" },
      { value: 'A-key', label: 'tower' },
      { value: 'B-key', label: 'cabin (offline)' },
      { value: 'Z-key', label: 'A device not on the network now' },
    ])
    expect(exitChoices([exitA], [exitA], 'A-key').map((c) => c.value)).toEqual(['', 'A-key'])
  })

  it.each([
    ['', 'A-key', { clear_exit: true }],
    ['', '', null],
    ['', undefined, null],
    ['A-key', 'A-key', null],
    ['B-key', 'A-key', { use_exit: 'B-key' }],
  ])('choosing "%s" with %s set sends %o', (chosen, current, patch) => {
    expect(exitPatch(chosen, current)).toEqual(patch)
  })
})
