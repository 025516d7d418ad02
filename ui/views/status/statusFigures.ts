// The This computer page's words: certificate, key storage, outcomes, the
// private-message rows, the lending figures and the strip line.
import { formatBytes, formatUnixTime, sessionStateLabel } from '@/lib'
import type { ModelsState, NetState, ServeState } from '@/views/lending'

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

export interface LeafLabel {
  label: string
  expired: boolean
  urgent: boolean
}

/** How the device's leaf certificate stands, from its end in Unix seconds. */
export function leafLabel(notAfterUnix: number | null | undefined, nowMs: number = Date.now()): LeafLabel {
  const at = count(notAfterUnix)
  if (at === 0) return { label: 'no leaf issued', expired: false, urgent: false }
  const remaining = at * 1000 - nowMs
  if (remaining <= 0) return { label: `expired ${formatUnixTime(at)}`, expired: true, urgent: true }
  const hours = remaining / 3_600_000
  const urgent = hours <= 8
  if (hours < 1) return { label: `renews in ${Math.max(1, Math.round(remaining / 60_000))} min`, expired: false, urgent }
  if (hours < 48) return { label: `renews in ${Math.round(hours)} h`, expired: false, urgent }
  return { label: `valid until ${formatUnixTime(at)}`, expired: false, urgent }
}

export function certificateCounter(leaf: LeafLabel): string {
  if (leaf.expired) return 'expired'
  return leaf.urgent ? 'renewing' : 'valid'
}

const KEY_STORAGE: Record<string, string> = {
  secure_enclave: 'Secure Enclave (non-exportable)',
  windows_tpm: 'TPM via CNG (non-exportable)',
  software: 'software key in the OS keychain (exportable by this user)',
}

export function keyStorageWord(backend: unknown): string {
  return typeof backend === 'string' && Object.hasOwn(KEY_STORAGE, backend) ? KEY_STORAGE[backend] : '—'
}

export type Light = 'ok' | 'off' | 'alert' | 'warn' | 'active'

const OUTCOMES: Record<string, [Light, string]> = {
  ok: ['ok', 'Done'],
  denied: ['off', 'Denied'],
  failed: ['alert', 'Failed'],
  timed_out: ['warn', 'Timed out'],
  cancelled: ['off', 'Canceled'],
}

/** An outcome the page does not know is shown unlit, as the service's own word. */
export function outcomeWords(outcome: unknown): [Light, string] {
  if (typeof outcome === 'string' && Object.hasOwn(OUTCOMES, outcome)) return OUTCOMES[outcome]
  return ['off', typeof outcome === 'string' && outcome !== '' ? outcome : 'Unknown']
}

export interface FactRow {
  key: string
  value: string
  status?: Light
}

/** The private-message and direct-connection rows of the serve state's bus record. */
export function busRows(bus: ServeState['bus'], homeService: string): FactRow[] {
  if (!bus || typeof bus !== 'object') return []
  const rows: FactRow[] = []
  switch (bus.state) {
    case 'sealing':
      rows.push({ key: 'Private messages', value: 'Sealed' })
      break
    case 'turned_off':
      rows.push({ key: 'Private messages', value: `Turned off by ${homeService}`, status: 'warn' })
      break
    case 'waiting':
      rows.push({ key: 'Private messages', value: 'Not yet' })
      break
    case 'unavailable':
      rows.push({ key: 'Private messages', value: "Keys can't be opened", status: 'alert' })
      break
    default:
      rows.push({
        key: 'Private messages',
        value: typeof bus.summary === 'string' ? bus.summary : '',
        ...(bus.chip_unused === true ? { status: 'warn' as const } : {}),
      })
  }
  const connection = bus.connection
  if (connection && typeof connection === 'object') {
    if (connection.path === 'quic') rows.push({ key: 'Direct connection', value: 'On' })
    else if (connection.path === 'hub') {
      rows.push(
        connection.sentence
          ? { key: 'Direct connection', value: `The slower way, through ${homeService}`, status: 'warn' }
          : { key: 'Direct connection', value: 'Reconnecting' },
      )
    } else if (connection.problem) rows.push({ key: 'Direct connection', value: 'Not available', status: 'warn' })
  }
  return rows
}

export function lendingRows(
  net: NetState | null,
  serve: ServeState | null,
  servicesCount: number,
  models: ModelsState | null,
): FactRow[] {
  let compute = 'Off'
  if (net?.offer?.enabled === true) {
    compute = net.offer.paused
      ? 'Paused'
      : `${count(net.offer.cpu_cores)} cores · ${formatBytes(count(net.offer.memory_bytes))} · ${count(net.running_attempts)} running`
  }
  const hosting = serve?.config?.enabled === true ? `${servicesCount} services` : 'Off'
  const kept = Array.isArray(models?.resident) ? models.resident.length : 0
  const modelsText = models ? `${kept} kept · ${formatBytes(count(models.resident_bytes))}` : '—'
  return [
    { key: 'Compute', value: compute },
    { key: 'Hosting', value: hosting },
    { key: 'Models', value: modelsText },
  ]
}

export function statusStrip(reachable: boolean, enrolled: boolean, sessionState: string | null, attachedClients: number): string {
  if (!reachable) return 'Service not running'
  if (!enrolled) return 'Not enrolled'
  const word = sessionStateLabel(sessionState ?? 'offline') ?? ''
  return `${word} · ${attachedClients} ${attachedClients === 1 ? 'app' : 'apps'} connected`
}

/** Local hour and minute, two digits each. */
export function clockTime(unixSeconds: unknown): string {
  const at = count(unixSeconds)
  if (at === 0) return '—'
  const date = new Date(at * 1000)
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`
}
