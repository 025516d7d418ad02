// The service's self-check: its checks worst first, a session redial, and the
// report as plain text for a support message.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { getDiagnostics, reconnectSession } from '@/ipc'
import { formatUnixTime } from '@/lib'
import { useAction } from '@/stores/action'

export type DiagnosticLevel = 'fail' | 'warn' | 'info' | 'ok'

/** The page's own words for a time-out, in place of the bridge's. */
export const DIAGNOSTICS_TEXT = {
  runTimedOut: "This computer couldn't run the checks just now. Try again in a moment.",
  reconnectTimedOut: "This computer couldn't redial the session just now. Try again in a moment.",
}

export const LEVEL_RANK: Record<DiagnosticLevel, number> = { fail: 0, warn: 1, info: 2, ok: 3 }

export interface DiagnosticCheck {
  id?: string
  label?: string
  status?: string
  detail?: string
}

export interface DiagnosticsReport {
  checks?: DiagnosticCheck[]
  generated_at_unix?: number
  daemon?: { version?: string; os?: string } | null
  enrollment?: { device_id?: string; hub_root_domain?: string } | null
  session?: {
    state?: string
    parked?: boolean
    endpoint?: string
    dial_attempts?: number
    last_connected_unix?: number
  } | null
  capabilities?: { enabled?: number; total?: number } | null
  grants?: { total?: number } | null
  activity?: { kill_switch_engaged?: boolean } | null
}

const NO_REDIAL_STATES = ['revoked', 'reenroll_required', 'broken', 'not_enrolled']

/** A level the page does not know sorts between "info" and "ok". */
export function levelRank(status: unknown): number {
  return typeof status === 'string' && Object.hasOwn(LEVEL_RANK, status) ? LEVEL_RANK[status as DiagnosticLevel] : 2.5
}

const present = (value: unknown) => value !== undefined && value !== null && value !== ''

/** The report as a support message: checks in display order, then the context lines. */
export function reportText(report: DiagnosticsReport | null, checks: DiagnosticCheck[]): string {
  if (!report) return ''
  const lines = ['kestrune diagnostics', `generated ${formatUnixTime(report.generated_at_unix)}`, '']
  for (const check of checks) {
    const level = String(check.status ?? '').toUpperCase().padEnd(4, ' ')
    lines.push(`[${level}] ${check.label ?? ''}`, `        ${check.detail ?? ''}`)
  }
  lines.push('', 'context')
  const { daemon, enrollment, session, capabilities, grants, activity } = report
  const lastConnected = session?.last_connected_unix ? formatUnixTime(session.last_connected_unix) : 'never (this run)'
  const pairs: [string, unknown][] = [
    ['daemon', daemon?.version],
    ['os', daemon?.os],
    ['device id', enrollment?.device_id],
    ['kelmar', enrollment?.hub_root_domain],
    ['endpoint', session?.endpoint],
    ['session', session?.state],
    ['dial attempts', session?.dial_attempts],
    ['last connected', lastConnected],
    ['capabilities', capabilities ? `${capabilities.enabled}/${capabilities.total} enabled` : null],
    ['grants', grants?.total],
    ['kill switch', activity?.kill_switch_engaged === true ? 'ENGAGED' : 'off'],
  ]
  for (const [label, value] of pairs) if (present(value)) lines.push(`  ${label}: ${value}`)
  return lines.join('\n')
}

export const useDiagnosticsStore = defineStore('diagnostics', () => {
  const report = ref<DiagnosticsReport | null>(null)
  const running = ref(false)
  const error = ref<string | null>(null)
  const reconnecting = ref(false)
  const reconnectError = ref<string | null>(null)
  const reconnectNote = ref<string | null>(null)
  // A failed run keeps its text shown until a run succeeds; a run and the one
  // after a redial may overlap, and only the newest lands.
  const diagnosis = useAction({
    busy: running,
    error,
    keepsError: true,
    newestWins: true,
    timedOut: DIAGNOSTICS_TEXT.runTimedOut,
  })
  const redial = useAction({ busy: reconnecting, error: reconnectError, timedOut: DIAGNOSTICS_TEXT.reconnectTimedOut })

  const checks = computed<DiagnosticCheck[]>(() => {
    const list = Array.isArray(report.value?.checks) ? report.value.checks : []
    // Array sort is stable: checks of one level keep the service's order.
    return [...list].sort((a, b) => levelRank(a?.status) - levelRank(b?.status))
  })
  const worstStatus = computed(() => checks.value[0]?.status ?? null)
  const failing = computed(() => checks.value.filter((check) => check.status === 'fail'))
  const canReconnect = computed(() => {
    const state = report.value?.session?.state
    return typeof state === 'string' && !NO_REDIAL_STATES.includes(state)
  })
  const parked = computed(() => report.value?.session?.parked === true)
  const copyText = computed(() => reportText(report.value, checks.value))

  async function run(): Promise<void> {
    await diagnosis.run(async ({ land }) => {
      const reply = (await getDiagnostics()) as DiagnosticsReport
      land(() => (report.value = reply))
    })
  }

  async function reconnect(): Promise<void> {
    reconnectNote.value = null
    await redial.run(async () => {
      const reply = (await reconnectSession()) as { resumed_parked_supervisor?: unknown; previous_state?: unknown } | null
      const previous = reply?.previous_state
      reconnectNote.value =
        reply?.resumed_parked_supervisor === true
          ? 'Restarted a session that had given up — reconnecting now.'
          : typeof previous === 'string' && previous.trim() !== ''
            ? `Redialing now (was ${previous}).`
            : 'Redialing now.'
      await run()
    })
  }

  return {
    report, running, error, reconnecting, reconnectError, reconnectNote,
    checks, worstStatus, failing, canReconnect, parked, copyText,
    run, reconnect,
  }
})
