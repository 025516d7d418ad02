// The Network page's words for the mesh: pure functions of the mesh state, so
// the panel, the strip and the tests read one rule each.
import type { YStatusTone } from '@vrenk/ui'

export interface MeshPeer {
  is_self?: boolean
  exit_node?: boolean
  public_key?: string
  label?: string | null
  name?: string | null
  online?: boolean
  last_handshake_secs?: number | null
  via_relay?: boolean
  address?: string | null
  tx_bytes?: number
  rx_bytes?: number
}

export interface MeshEngine {
  state?: string
  peers?: MeshPeer[]
  fqdn?: string | null
  address?: string | null
  public_endpoint?: string | null
  relay?: { bound?: boolean; addr?: string | null } | null
  mesh_dns_active?: boolean
  last_error?: string | null
  exit_serving?: boolean
  exit_route_active?: boolean
  dns_zone?: string | null
}

export interface MeshConfig {
  enabled?: boolean
  exit_node?: boolean
  use_exit?: string | null
  mesh_dns?: boolean
}

export interface ServiceHelper {
  connected?: boolean
  outdated?: boolean
  last_error?: string | null
  version?: string | null
  daemon_version?: string | null
}

export interface MeshState {
  config?: MeshConfig
  engine?: MeshEngine | null
  helper?: ServiceHelper | null
  server_url?: string | null
  kill_switch_engaged?: boolean
}

/** What this computer knows of its own helper (the `mesh_helper_status` command). */
export interface LocalHelper {
  installed: boolean
  running: boolean
  installedVersion: string | null
  bundledVersion: string | null
  bundled: { path: string | null; source: string }
  outdated: boolean
  socketPath: string
}

export interface Light {
  label: string
  state: YStatusTone
  pulse: boolean
}

/** A peer's name for people: its label, else its name, else the start of its key. */
export function peerDisplayName(peer: MeshPeer): string {
  if (peer.label) return peer.label
  if (peer.name) return peer.name
  return (peer.public_key ?? '').slice(0, 8)
}

/** Whether the tunnel to a peer is up, and how. */
export function tunnelWord(peer: MeshPeer): Light {
  if (!peer.online) return { label: 'Offline', state: 'off', pulse: false }
  const age = peer.last_handshake_secs
  if (typeof age === 'number' && age < 180) {
    return { label: peer.via_relay ? 'Relayed' : 'Direct', state: 'ok', pulse: false }
  }
  return { label: 'No tunnel yet', state: 'warn', pulse: false }
}

export function handshakeAge(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number') return 'never'
  if (seconds < 60) return `${seconds}s ago`
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`
  return `${Math.floor(seconds / 3600)}h ago`
}

/** Traffic in binary units (1 KB = 1024 B), as the peer rows show it. */
export function trafficBinaryUnits(bytes: number | null | undefined): string {
  const n = typeof bytes === 'number' && Number.isFinite(bytes) ? bytes : 0
  const KiB = 1024
  if (n < KiB) return `${n} B`
  if (n < KiB * KiB) return `${Math.round(n / KiB)} KB`
  if (n < KiB * KiB * KiB) return `${(n / (KiB * KiB)).toFixed(1)} MB`
  return `${(n / (KiB * KiB * KiB)).toFixed(2)} GB`
}

export const isJoined = (engine: MeshEngine | null | undefined) =>
  engine?.state === 'connected' || engine?.state === 'reconnecting'

/** The conditions the panel's lights and notes are made of. */
export interface MeshConditions {
  helperMissing: boolean
  helperNotResponding: boolean
  helperOutdated: boolean
  helperShipped: boolean
  notAvailable: boolean
  waiting: boolean
}

export function meshConditions(
  state: MeshState | null,
  localHelper: LocalHelper | null,
  sessionState: string | null,
): MeshConditions {
  const config = state?.config
  const serviceHelper = state?.helper ?? null
  const enabled = config?.enabled === true
  const hasServerUrl = typeof state?.server_url === 'string'
  return {
    helperMissing: localHelper !== null && localHelper.installed === false,
    helperNotResponding: enabled && hasServerUrl && serviceHelper !== null && serviceHelper.connected === false,
    helperOutdated: serviceHelper?.outdated === true || localHelper?.outdated === true,
    // Counts as shipped until the local helper is known.
    helperShipped: localHelper === null || localHelper.bundled?.source !== 'missing',
    notAvailable: enabled && !hasServerUrl && sessionState === 'connected',
    waiting: enabled && !hasServerUrl && sessionState !== 'connected',
  }
}

/** The status light of the network, first matching condition first. */
export function statusLight(state: MeshState | null, conditions: MeshConditions): Light {
  const light = (label: string, tone: YStatusTone, pulse = false): Light => ({ label, state: tone, pulse })
  if (!state?.config || state.config.enabled !== true) return light('Off', 'off')
  if (state.kill_switch_engaged) return light('Stopped', 'alert')
  if (conditions.waiting) return light('Waiting for your Kelmar', 'warn', true)
  if (conditions.notAvailable) return light('Not available', 'warn')
  if (conditions.helperMissing) return light('Helper not installed', 'alert')
  if (conditions.helperNotResponding) return light('Helper not running', 'alert')
  switch (state.engine?.state) {
    case 'connected':
      return light('Joined', 'ok')
    case 'reconnecting':
      return light('Reconnecting', 'warn', true)
    case 'joining':
      return light('Joining', 'active', true)
    default:
      return light('Not connected', 'warn')
  }
}

/** The status strip's line while the Network page is shown. */
export function meshStripText(reachable: boolean, state: MeshState | null, peers: readonly MeshPeer[]): string {
  if (!reachable) return 'Service not running'
  const config = state?.config
  if (!config) return ''
  if (config.enabled !== true) return 'Off'
  if (state.kill_switch_engaged) return 'Stopped'
  const engine = state.engine ?? null
  if (!isJoined(engine)) return engine?.state === 'joining' ? 'Joining' : 'Not connected'
  const parts = ['Joined']
  if (engine?.fqdn) parts.push(engine.fqdn)
  parts.push(`${peers.length} ${peers.length === 1 ? 'peer' : 'peers'}`)
  return parts.join(' · ')
}

export interface ExitChoice {
  value: string
  label: string
}

/** The choices of "Send this computer's traffic through", in order. */
export function exitChoices(
  candidates: readonly MeshPeer[],
  allPeers: readonly MeshPeer[],
  useExit: string | null | undefined,
): ExitChoice[] {
  const choices: ExitChoice[] = [{ value: '', label: "This computer's own connection" }]
  for (const peer of candidates) {
    choices.push({
      value: peer.public_key ?? '',
      label: peerDisplayName(peer) + (peer.online ? '' : ' (offline)'),
    })
  }
  if (useExit && !allPeers.some((peer) => peer.public_key === useExit)) {
    choices.push({ value: useExit, label: 'A device not on the network now' })
  }
  return choices
}

/** The patch a new exit choice means, or none when nothing changes. */
export function exitPatch(chosen: string, useExit: string | null | undefined): { clear_exit: true } | { use_exit: string } | null {
  if (chosen === (useExit ?? '')) return null
  return chosen === '' ? { clear_exit: true } : { use_exit: chosen }
}
