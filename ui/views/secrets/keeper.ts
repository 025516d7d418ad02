// The keeper: keys this computer keeps and uses for programs on the user's
// other computers, who may use them, and who did.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import {
  keeperAllow,
  keeperAudit,
  keeperKeyCreate,
  keeperKeyRemove,
  keeperRevoke,
  keeperSet,
  keeperState,
  keeperUnstop,
  toUiError,
} from '@/ipc'
import { answerOrder, useAction } from '@/stores/action'
import { actionSentence, counted, isSecretName, listOf, numberOf, objectOr, shortProgram, textOf, textsOf, type Loose } from './rules'

export interface KeeperKey {
  name: string
  kind: string
  created_unix_ms: number | null
}

export interface KeeperGrant {
  id: string
  program: string
  machine_label: string
  op: string
  key: string
  once: boolean
  until_unix_ms: number | null
}

export interface StoppedProgram {
  program: string
  machine: string
  machine_label: string
}

export interface KeeperState {
  enabled: boolean
  persona: string | null
  keys: KeeperKey[]
  grants: KeeperGrant[]
  stopped: StoppedProgram[]
}

export interface AllowTexts {
  title: string
  body: string
  reassurance: string
  unstops: string[]
}

export interface AuditLine {
  handle: string
  reason: string | null
  said: string
  verdict: string
  program_name: string
  machine_label: string
  machine_persona: string
  machine: string
  op: string
  key: string
  at_unix_ms: number | null
  can_allow: boolean
  allow: AllowTexts | null
}

export const KEEPER_TEXT = {
  loadFailed: "This computer couldn't show the keys it keeps just now. Try again in a moment.",
  keyNameRule: "A key's name uses lowercase letters, digits, dots, dashes and underscores, like release-signing.",
  actionFailed: "This computer couldn't change that just now. Try again in a moment.",
} as const

/** The kinds of key, in the order the Kind select offers them; the first is the default. */
export const KEY_KINDS = [
  { value: 'ed25519', label: 'Signing (Ed25519)' },
  { value: 'p256', label: 'Signing (P-256)' },
  { value: 'hmac', label: 'Message codes (HMAC)' },
  { value: 'xwing', label: 'Opening sealed values (X-Wing)' },
] as const

export function readKeeperState(value: unknown): KeeperState {
  const raw = objectOr(value) ?? {}
  return {
    enabled: raw.enabled === true,
    persona: typeof raw.persona === 'string' ? raw.persona : null,
    keys: listOf(raw.keys).map((k) => ({
      name: textOf(k.name),
      kind: textOf(k.kind),
      created_unix_ms: numberOf(k.created_unix_ms),
    })),
    grants: listOf(raw.grants).map((g) => ({
      id: textOf(g.id),
      program: textOf(g.program),
      machine_label: textOf(g.machine_label),
      op: textOf(g.op),
      key: textOf(g.key),
      once: g.once === true,
      until_unix_ms: numberOf(g.until_unix_ms),
    })),
    stopped: listOf(raw.stopped).map((s) => ({
      program: textOf(s.program),
      machine: textOf(s.machine),
      machine_label: textOf(s.machine_label),
    })),
  }
}

function readAllow(value: unknown): AllowTexts | null {
  const raw = objectOr(value)
  if (!raw) return null
  return {
    title: textOf(raw.title),
    body: textOf(raw.body),
    reassurance: textOf(raw.reassurance),
    unstops: typeof raw.unstops === 'string' ? [raw.unstops] : textsOf(raw.unstops),
  }
}

export function readAuditLine(raw: Loose): AuditLine {
  return {
    handle: textOf(raw.handle),
    reason: typeof raw.reason === 'string' ? raw.reason : null,
    said: textOf(raw.said),
    verdict: textOf(raw.verdict),
    program_name: textOf(raw.program_name),
    machine_label: textOf(raw.machine_label),
    machine_persona: textOf(raw.machine_persona),
    machine: textOf(raw.machine),
    op: textOf(raw.op),
    key: textOf(raw.key),
    at_unix_ms: numberOf(raw.at_unix_ms),
    can_allow: raw.can_allow === true,
    allow: readAllow(raw.allow),
  }
}

export const useKeeperStore = defineStore('keeper', () => {
  const state = ref<KeeperState | null>(null)
  const audit = ref<AuditLine[]>([])
  const loadError = ref<string | null>(null)
  const actionError = ref<string | null>(null)
  const busy = ref(false)
  const changer = useAction({
    busy,
    error: actionError,
    reading: (failure) => actionSentence(toUiError(failure), KEEPER_TEXT.actionFailed),
  })

  // Loads and the switch's reply land in the order they were asked for: a
  // slow load never brings back what a later one, or the switch, replaced.
  // A failed load keeps its sentence until one succeeds.
  const order = answerOrder()
  const loader = useAction({
    error: loadError,
    keepsError: true,
    newestWins: true,
    order,
    reading: () => KEEPER_TEXT.loadFailed,
  })

  const enabled = computed(() => state.value?.enabled ?? false)

  async function load(): Promise<void> {
    await loader.run(async ({ land }) => {
      const [current, lines] = await Promise.allSettled([keeperState(), keeperAudit(100)])
      if (current.status === 'rejected' || lines.status === 'rejected') throw new Error(KEEPER_TEXT.loadFailed)
      land(() => {
        state.value = readKeeperState(current.value)
        audit.value = listOf(objectOr(lines.value)?.lines).map(readAuditLine)
      })
    })
  }

  /** Runs one change, then reloads. */
  function change(run: () => Promise<unknown>): Promise<boolean> {
    return changer.run(async () => {
      await run()
      await load()
    })
  }

  const setEnabled = (on: boolean) =>
    change(async () => {
      const asked = order.ask()
      const answer = await keeperSet(on)
      if (objectOr(answer)) asked.land(() => (state.value = readKeeperState(answer)))
    })

  async function createKey(name: string, kind: string): Promise<boolean> {
    if (!isSecretName(name)) {
      actionError.value = KEEPER_TEXT.keyNameRule
      return false
    }
    return change(() => keeperKeyCreate(name, kind))
  }

  const removeKey = (name: string) => change(() => keeperKeyRemove(name))
  const allow = (handle: string, once: boolean) => change(() => keeperAllow(handle, once))
  const revoke = (id: string) => change(() => keeperRevoke(id))
  const unstop = (program: string, machine: string) => change(() => keeperUnstop(program, machine))

  function clearActionError(): void {
    actionError.value = null
  }

  return {
    state, audit, loadError, actionError, busy, enabled,
    load, setEnabled, createKey, removeKey, allow, revoke, unstop, clearActionError,
  }
})

// Words of the panel.

export function kindLabel(kind: string): string {
  return KEY_KINDS.find((k) => k.value === kind)?.label ?? kind
}

const OPERATIONS: Record<string, (key: string) => string> = {
  sign: (key) => `sign with ${key}`,
  mac: (key) => `make message codes with ${key}`,
  open: (key) => `open sealed values with ${key}`,
  'public-key': (key) => `read the public key of ${key}`,
}

export function operationPhrase(op: string, key: string): string {
  return Object.hasOwn(OPERATIONS, op) ? OPERATIONS[op](key) : `use ${key}`
}

const VERDICTS: Record<string, string> = {
  ok: 'Done',
  keeper_denied: 'Refused',
  keeper_pending: 'Asked you',
  keeper_budget: 'Over its limit',
  keeper_stale: 'Arrived too late',
  keeper_unreachable: 'Not keeping keys then',
}

export const verdictWord = (verdict: string) => (Object.hasOwn(VERDICTS, verdict) ? VERDICTS[verdict] : 'Not done')

/** "just now", "in a moment", "5 minutes ago", "in 2 days". */
export function relativeTime(momentMs: number | null, nowMs: number): string {
  const s = Math.round(((momentMs ?? nowMs) - nowMs) / 1000)
  const a = Math.abs(s)
  if (a < 60) return s <= 0 ? 'just now' : 'in a moment'
  const text =
    a < 3_600
      ? counted(Math.round(a / 60), 'minute')
      : a < 86_400
        ? counted(Math.round(a / 3_600), 'hour')
        : counted(Math.round(a / 86_400), 'day')
  return s < 0 ? `${text} ago` : `in ${text}`
}

/** How long a timed permission still holds: "for 2 more minutes", "ended". */
export function remainingTime(untilMs: number | null, nowMs: number): string {
  const s = Math.floor(((untilMs ?? nowMs) - nowMs) / 1000)
  if (s <= 0) return 'ended'
  if (s < 60) return 'for less than a minute more'
  const [n, unit] =
    s < 3_600 ? [Math.ceil(s / 60), 'minute'] : s < 86_400 ? [Math.round(s / 3_600), 'hour'] : [Math.round(s / 86_400), 'day']
  return `for ${n} more ${unit}${n === 1 ? '' : 's'}`
}

const SUMMARY_REASONS = new Set(['many', 'uses_dropped', 'refusals_dropped'])

export const isSummary = (line: AuditLine) => line.reason !== null && SUMMARY_REASONS.has(line.reason)

export function auditTitle(line: AuditLine): string {
  if (line.reason === 'many') return 'Refused, many times'
  if (isSummary(line)) return 'Taken off this list'
  return verdictWord(line.verdict)
}

export function auditText(line: AuditLine, nowMs: number): string {
  const sentence = isSummary(line)
    ? line.said
    : `${line.program_name || 'A program'} on ${line.machine_label} (${line.machine_persona}) asked to ` +
      operationPhrase(line.op, line.key)
  return `${sentence}, ${relativeTime(line.at_unix_ms, nowMs)}`
}

export const canAllow = (line: AuditLine) => line.can_allow && line.allow !== null && line.handle !== ''

/** The switch's label: whose keys these are. */
export function keepLabel(persona: string | null): string {
  const whose = persona === null || persona === 'you' ? 'your' : `${persona}'s`
  return `Keep ${whose} keys for programs on other computers`
}

export const grantWho = (grant: { program: string; machine_label: string }) =>
  `${shortProgram(grant.program)} on ${grant.machine_label}`

export const grantText = (grant: KeeperGrant, nowMs: number) =>
  `may ${operationPhrase(grant.op, grant.key)}, ${grant.once ? 'once' : remainingTime(grant.until_unix_ms, nowMs)}`
