// The Machines page's wording of a machine's facts.

/** A machine as the service lists it; only these members are read. */
export interface MachineRecord {
  service_id: string
  label?: string
  state?: string
  desktop?: unknown
  runs_as_kind?: string
  runs_as?: string
}

/** The machine's name as text, whatever the service sent. */
export const machineName = (machine: Pick<MachineRecord, 'label'>): string => (typeof machine.label === 'string' ? machine.label : '')

export function stateWord(state: unknown): string {
  if (state === 'resident') return 'Awake'
  if (state === 'parked') return 'Asleep'
  return 'Stopped'
}

export function stateTone(state: unknown): 'ok' | 'neutral' | 'warn' {
  if (state === 'resident') return 'ok'
  if (state === 'parked') return 'neutral'
  return 'warn'
}

/** "Runs as <agent>, one of your agents", the agent's host part left out; none otherwise. */
export function runsAsSentence(machine: Pick<MachineRecord, 'runs_as_kind' | 'runs_as'>): string | null {
  const runsAs = machine.runs_as
  if (machine.runs_as_kind !== 'agent' || typeof runsAs !== 'string' || runsAs === '') return null
  const at = runsAs.indexOf('@')
  const agent = at > 0 ? runsAs.slice(0, at) : runsAs
  return `Runs as ${agent}, one of your agents`
}

export function othersSentence(others: unknown): string | null {
  if (typeof others !== 'number' || !(others > 0)) return null
  if (others === 1) return 'Also running one other service on this computer.'
  return `Also running ${others} other services on this computer.`
}

export function machinesStripText(reachable: boolean, machines: readonly unknown[] | null): string {
  if (!reachable) return 'Service not running'
  if (machines === null) return ''
  if (machines.length === 0) return 'No machines here'
  return `${machines.length} ${machines.length === 1 ? 'machine' : 'machines'} here`
}
