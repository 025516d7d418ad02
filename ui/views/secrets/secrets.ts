// The secrets this computer keeps for programs: per machine, for machines that
// left, and for programs run with oxq here. The store keeps what the service
// reports; a secret's value is only ever an argument of `put`.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import {
  secretsForget,
  secretsOverview,
  secretsPut,
  secretsRemove,
  secretsRetry,
  secretsStartOver,
  toUiError,
  type SecretAddress,
} from '@/ipc'
import { utf8Length } from '@/lib/utf8'
import { useAction } from '@/stores/action'
import {
  SECRET_LIMIT_BYTES,
  base64Utf8,
  counted,
  echoesSecret,
  actionSentence,
  isSecretName,
  listOf,
  numberOf,
  objectOr,
  textOf,
  textsOf,
  type Loose,
} from './rules'

export type { SecretAddress }

export interface KeptSecret {
  name: string
  set_unix_ms: number | null
  set_from: string | null
}

export interface ProgramEntry {
  program: string
  name: string
  local: boolean
  kept: KeptSecret[]
  asked: string[]
}

export interface MachineSecrets {
  service_id: string
  label: string
  programs: ProgramEntry[]
}

export interface DepartedMachine {
  service_id: string
  programs: ProgramEntry[]
}

export interface SecretStoreInfo {
  sentence: string
  security_code: string | null
  state: string
  problem: string
  can_start_over: boolean
}

export interface SecretsOverview {
  store: SecretStoreInfo
  machines: MachineSecrets[]
  gone: DepartedMachine[]
  oxq: { programs: ProgramEntry[] }
}

export const SECRETS_TEXT = {
  loadFailed: "This computer couldn't list programs' secrets just now. Try again in a moment.",
  nameRule: "A secret's name uses lowercase letters, digits, dots, dashes and underscores, like api-token.",
  sizeLimit: "That's more than a secret can hold (64 KB). Keep large files in the machine's files instead.",
  programNameRule: "A program's name has no spaces, like brackwel.",
  noProgram: 'Choose the program to keep it for.',
  putFailed: "This computer couldn't keep that secret. Try again.",
  removeFailed: "This computer couldn't remove that secret. Try again.",
  startOverFailed: "This computer couldn't start again. Try again.",
  forgetFailed: "This computer couldn't remove those secrets. Try again.",
} as const

const NOT_SET_UP_CODES = new Set(['front_end_unidentified', 'not_enrolled'])
const LOCAL_PREFIX = 'local '

function readKept(raw: Loose): KeptSecret {
  return {
    name: textOf(raw.name),
    set_unix_ms: numberOf(raw.set_unix_ms),
    set_from: typeof raw.set_from === 'string' ? raw.set_from : null,
  }
}

function readProgram(raw: Loose): ProgramEntry {
  return {
    program: textOf(raw.program),
    name: textOf(raw.name, textOf(raw.program)),
    local: raw.local === true,
    kept: listOf(raw.kept).map(readKept),
    asked: textsOf(raw.asked),
  }
}

/** The overview as the page reads it; anything missing reads as empty. */
export function readOverview(value: unknown): SecretsOverview {
  const raw = objectOr(value) ?? {}
  const store = objectOr(raw.store) ?? {}
  return {
    store: {
      sentence: textOf(store.sentence),
      security_code: typeof store.security_code === 'string' && store.security_code !== '' ? store.security_code : null,
      state: textOf(store.state),
      problem: textOf(store.problem),
      can_start_over: store.can_start_over === true,
    },
    machines: listOf(raw.machines).map((m) => ({
      service_id: textOf(m.service_id),
      label: textOf(m.label),
      programs: listOf(m.programs).map(readProgram),
    })),
    gone: listOf(raw.gone).map((m) => ({ service_id: textOf(m.service_id), programs: listOf(m.programs).map(readProgram) })),
    oxq: { programs: listOf(objectOr(raw.oxq)?.programs).map(readProgram) },
  }
}

const hasControl = (text: string) => /[\u0000-\u001f\u007f]/.test(text)

/** The first rule a secret breaks before it is kept, or null. An empty value passes. */
export function checkSecret(address: SecretAddress, value: string): string | null {
  if (!isSecretName(address.name)) return SECRETS_TEXT.nameRule
  if (address.program === '') return SECRETS_TEXT.noProgram
  if (address.target === 'oxq' || address.program.startsWith(LOCAL_PREFIX)) {
    const name = address.program.startsWith(LOCAL_PREFIX) ? address.program.slice(LOCAL_PREFIX.length) : address.program
    if (name === '' || /\s/.test(name) || hasControl(name)) return SECRETS_TEXT.programNameRule
  }
  if (utf8Length(value) > SECRET_LIMIT_BYTES) return SECRETS_TEXT.sizeLimit
  return null
}

/** The program id of a program built on a machine or named for oxq. */
export const localProgram = (name: string) => LOCAL_PREFIX + name

const keptIn = (programs: ProgramEntry[]) => programs.reduce((sum, p) => sum + p.kept.length, 0)

export const useSecretsStore = defineStore('secrets', () => {
  const overview = ref<SecretsOverview | null>(null)
  const loading = ref(false)
  const busy = ref(false)
  const error = ref<string | null>(null)
  const notSetUp = ref(false)
  const actionError = ref<string | null>(null)
  // A failed list keeps its sentence shown until a list comes; only the newest list lands.
  const loader = useAction({ busy: loading, error, keepsError: true, always: SECRETS_TEXT.loadFailed, newestWins: true })
  const changer = useAction({ busy, error: actionError })
  // A failed retry has nothing of its own to say: the reload after it shows the store as it is now.
  const retrier = useAction({ busy })

  const count = computed(() => {
    const o = overview.value
    if (!o) return 0
    return (
      o.machines.reduce((sum, m) => sum + keptIn(m.programs), 0) +
      o.gone.reduce((sum, m) => sum + keptIn(m.programs), 0) +
      keptIn(o.oxq.programs)
    )
  })

  /** The strip's words for what is kept. */
  const countText = computed(() => (count.value === 0 ? 'No secrets kept' : `${counted(count.value, 'secret')} kept`))

  async function load(): Promise<void> {
    await loader.run(async ({ land }) => {
      let read: SecretsOverview
      try {
        read = readOverview(await secretsOverview())
      } catch (failure) {
        // A computer not set up yet has nothing to list; the page says so in its own place.
        if (!NOT_SET_UP_CODES.has(toUiError(failure).code)) throw failure
        land(() => (notSetUp.value = true))
        return
      }
      land(() => {
        overview.value = read
        notSetUp.value = false
      })
    })
  }

  /** Runs one change, then reloads; a failure becomes a sentence in the open dialog. */
  function change(run: () => Promise<unknown>, fallback: string, sentence = actionSentence): Promise<boolean> {
    return changer.run(
      async () => {
        await run()
        await load()
      },
      { reading: (failure) => sentence(failure, fallback) },
    )
  }

  async function put(address: SecretAddress, value: string): Promise<boolean> {
    const broken = checkSecret(address, value)
    if (broken) {
      actionError.value = broken
      return false
    }
    const valueB64 = base64Utf8(value)
    return change(() => secretsPut(address, valueB64), SECRETS_TEXT.putFailed, (failure, fallback) =>
      echoesSecret(failure, value, valueB64) ? fallback : actionSentence(failure, fallback),
    )
  }

  const remove = (address: SecretAddress) => change(() => secretsRemove(address), SECRETS_TEXT.removeFailed)
  const forget = (serviceId: string) => change(() => secretsForget(serviceId), SECRETS_TEXT.forgetFailed)
  const startOver = () => change(() => secretsStartOver(), SECRETS_TEXT.startOverFailed)

  async function retry(): Promise<void> {
    await retrier.run(() => secretsRetry())
    await load()
  }

  function clearActionError(): void {
    actionError.value = null
  }

  return {
    overview, loading, busy, error, notSetUp, actionError, count, countText,
    load, put, remove, forget, retry, startOver, clearActionError,
  }
})

// Words for a kept secret.

const ORIGINS: Record<string, string> = {
  program: 'by the program',
  console: "at the machine's console",
  app: 'in this app',
  web: 'on the web',
  cli: 'at a terminal',
}

/** "set just now", "set 3 minutes ago", "set 1 hour ago", "set 2 days ago". */
export function setPhrase(setUnixMs: number | null, nowMs: number): string {
  const seconds = Math.max(0, Math.floor((nowMs - (setUnixMs ?? nowMs)) / 1000))
  if (seconds < 60) return 'set just now'
  if (seconds < 3_600) return `set ${counted(Math.floor(seconds / 60), 'minute')} ago`
  if (seconds < 86_400) return `set ${counted(Math.floor(seconds / 3_600), 'hour')} ago`
  return `set ${counted(Math.floor(seconds / 86_400), 'day')} ago`
}

export function originPhrase(setFrom: string | null): string | null {
  return setFrom !== null && Object.hasOwn(ORIGINS, setFrom) ? ORIGINS[setFrom] : null
}

export function keptText(secret: KeptSecret, nowMs: number): string {
  const origin = originPhrase(secret.set_from)
  const set = setPhrase(secret.set_unix_ms, nowMs)
  return origin ? `${set} ${origin}` : set
}

export const originWord = (entry: ProgramEntry) => (entry.local ? 'Built on that machine' : 'From the catalog')

/** The warning for a program built on a machine; `where` replaces "on that machine". */
export function localWarning(name: string, where = 'on that machine'): string {
  return (
    `Programs called ${name} that you build with oxq ${where} can read what you keep for it, so build only ` +
    `source you trust under that name. A copy of it from somewhere else can read it only after you run ` +
    "`secret adopt FILE` at that machine's prompt. Publishing it gives it a name of its own."
  )
}
