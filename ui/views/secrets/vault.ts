// The sealed vault: secrets kept there for programs from the catalog, who may
// ask for each, and the runs the vault made. The store keeps what the service
// reports; a value is only ever an argument of `check` and `put`.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { toUiError, vaultAllow, vaultKept, vaultPreview, vaultPut, vaultRuns, vaultStatus } from '@/ipc'
import { failureText } from '@/lib/failure'
import { utf8Length } from '@/lib/utf8'
import { useAction } from '@/stores/action'
import {
  SECRET_LIMIT_BYTES,
  base64Utf8,
  echoesSecret,
  isSecretName,
  joinedList,
  listOf,
  numberOf,
  objectOr,
  shortProgram,
  textOf,
  textsOf,
  type Loose,
} from './rules'

export interface VaultKeptRecord {
  program: string
  name: string
  requesters: string[]
  reported_deleted_unix_ms: number | null
}

export interface VaultRun {
  at_unix_ms: number | null
  verdict: string
  program: string
  machine: string
  used: string[]
  message: string | null
}

export interface PreviewRequester {
  added: boolean
  label: string
  code: string
}

export const VAULT_TEXT = {
  loadFailed: "This computer couldn't read what it keeps in the sealed vault just now. Try again in a moment.",
  unreachable: "This computer can't reach the sealed vault right now.",
  noProgram: 'Choose the program from the catalog to keep it for.',
  noRequester: 'Choose at least one machine or computer that may ask.',
  nameRule: "A secret's name uses lowercase letters, digits, dots, dashes and underscores, like signing-key.",
  sizeLimit: "That's more than a secret can hold (64 KB).",
  noValue: 'Type the value to keep.',
  nameKeyRule: 'Name a computer elsewhere as NAME=KEY, with the key that `kestrune vault key` printed on it.',
  notConfirmed: 'Check that each code matches what that computer or machine shows, then confirm.',
  previewFailed: "This computer couldn't check who may ask just now. Try again in a moment.",
  putFailed: "The vault couldn't keep it just now. Try again in a moment.",
  allowFailed: "The vault couldn't change who may ask just now. Try again in a moment.",
} as const

/** The requester value that stands for this computer. */
export const THIS_COMPUTER = 'this-computer'

const NAME_KEY = /^[^=\s][^=]{0,63}=[0-9a-fA-F]{64}$/

/** A requester entry passes unless it holds '=' without being NAME=KEY. */
export function passesNameKey(entry: string): boolean {
  return !entry.includes('=') || NAME_KEY.test(entry.trim())
}

/** The vault's failure as a sentence: its message, the unreachable text, or the fallback. */
export function vaultErrorSentence(error: unknown, fallback: string): string {
  const failure = toUiError(error)
  const unreachable = failure.code === 'vault_unreachable' ? VAULT_TEXT.unreachable : fallback
  return failureText(failure, { timedOut: fallback, fallback: unreachable, sentence: true })
}

export function readKeptRecord(raw: Loose): VaultKeptRecord {
  return {
    program: textOf(raw.program),
    name: textOf(raw.name),
    requesters: textsOf(raw.requesters),
    reported_deleted_unix_ms: numberOf(raw.reported_deleted_unix_ms),
  }
}

function readRun(raw: Loose): VaultRun {
  return {
    at_unix_ms: numberOf(raw.at_unix_ms),
    verdict: textOf(raw.verdict),
    program: textOf(raw.program),
    machine: textOf(raw.machine),
    used: textsOf(raw.used),
    message: typeof raw.message === 'string' && raw.message !== '' ? raw.message : null,
  }
}

/** Who may ask: rules that keeping and changing share. */
function checkRequesters(requesters: readonly string[]): string | null {
  if (requesters.length === 0) return VAULT_TEXT.noRequester
  if (!requesters.every(passesNameKey)) return VAULT_TEXT.nameKeyRule
  return null
}

/** The rules for the secret's address and who may ask, without its value. */
export function checkAccess(program: string, name: string, requesters: readonly string[]): string | null {
  if (program === '') return VAULT_TEXT.noProgram
  if (!isSecretName(name)) return VAULT_TEXT.nameRule
  return checkRequesters(requesters)
}

/** The first rule that keeping a secret in the vault breaks, or null. */
export function check(program: string, name: string, value: string, requesters: readonly string[]): string | null {
  if (program === '') return VAULT_TEXT.noProgram
  if (!isSecretName(name)) return VAULT_TEXT.nameRule
  if (value === '') return VAULT_TEXT.noValue
  if (utf8Length(value) > SECRET_LIMIT_BYTES) return VAULT_TEXT.sizeLimit
  return checkRequesters(requesters)
}

const sameRecord = (a: VaultKeptRecord, b: VaultKeptRecord) => a.program === b.program && a.name === b.name

export const useVaultStore = defineStore('vault', () => {
  const status = ref<unknown>(null)
  const runs = ref<VaultRun[]>([])
  const kept = ref<VaultKeptRecord[]>([])
  const loading = ref(false)
  const busy = ref(false)
  const error = ref<string | null>(null)
  const unreachable = ref(false)
  const actionError = ref<string | null>(null)
  // A refused save keeps its sentence until one succeeds.
  const saver = useAction({ busy, error: actionError, keepsError: true })
  // Each showing of the panel loads: only the newest load lands, and a failed
  // one keeps its sentence until one succeeds.
  const loader = useAction({
    busy: loading,
    error,
    keepsError: true,
    newestWins: true,
    reading: () => (unreachable.value ? VAULT_TEXT.unreachable : VAULT_TEXT.loadFailed),
  })

  async function load(): Promise<void> {
    await loader.run(async ({ current, land }) => {
      const settled = await Promise.allSettled([vaultStatus(), vaultRuns(100), vaultKept()])
      const failed = settled.find((result): result is PromiseRejectedResult => result.status === 'rejected')
      if (failed) {
        if (current()) unreachable.value = toUiError(failed.reason).code === 'vault_unreachable'
        throw failed.reason
      }
      const [now, ran, held] = settled.map((result) => (result.status === 'fulfilled' ? result.value : null))
      land(() => {
        status.value = now
        runs.value = listOf(objectOr(ran)?.runs).map(readRun)
        kept.value = listOf(objectOr(held)?.kept).map(readKeptRecord)
        unreachable.value = false
      })
    })
  }

  /** The requesters new on the secret's list, whose codes the user must compare; null on failure. */
  async function toConfirm(program: string, name: string, requesters: string[]): Promise<PreviewRequester[] | null> {
    try {
      const preview = objectOr(await vaultPreview(program, name, requesters))
      actionError.value = null
      return listOf(preview?.requesters)
        .filter((r) => r.added === true)
        .map((r) => ({ added: true, label: textOf(r.label), code: textOf(r.code) }))
    } catch (failure) {
      actionError.value = vaultErrorSentence(failure, VAULT_TEXT.previewFailed)
      return null
    }
  }

  function save(run: () => Promise<unknown>, settle: (record: VaultKeptRecord) => void, failed: (f: unknown) => string) {
    return saver.run(
      async () => {
        const answer = objectOr(await run())
        if (answer) settle(readKeptRecord(answer))
      },
      { reading: failed },
    )
  }

  async function put(program: string, name: string, value: string, requesters: string[], confirmed: string[] = []) {
    const broken = check(program, name, value, requesters)
    if (broken) {
      actionError.value = broken
      return false
    }
    const valueB64 = base64Utf8(value)
    return save(
      () => vaultPut(program, name, valueB64, requesters, confirmed),
      (record) => {
        kept.value = [...kept.value.filter((r) => !sameRecord(r, record)), record]
      },
      (failure) =>
        echoesSecret(failure, value, valueB64) ? VAULT_TEXT.putFailed : vaultErrorSentence(failure, VAULT_TEXT.putFailed),
    )
  }

  async function allow(program: string, name: string, requesters: string[], confirmed: string[] = []) {
    const broken = checkAccess(program, name, requesters)
    if (broken) {
      actionError.value = broken
      return false
    }
    return save(
      () => vaultAllow(program, name, requesters, confirmed),
      (record) => {
        kept.value = kept.value.map((r) => (sameRecord(r, record) ? record : r))
      },
      (failure) => vaultErrorSentence(failure, VAULT_TEXT.allowFailed),
    )
  }

  function clearActionError(): void {
    actionError.value = null
  }

  return {
    status, runs, kept, loading, busy, error, unreachable, actionError,
    load, clearActionError, check, checkAccess, toConfirm, put, allow,
  }
})

// Words of the panel.

export function requestersSentence(requesters: readonly string[]): string {
  return requesters.length === 0 ? 'No one may ask' : `May ask: ${joinedList(requesters)}`
}

const clock = (ms: number | null) => {
  const at = new Date(ms ?? 0)
  return `${String(at.getHours()).padStart(2, '0')}:${String(at.getMinutes()).padStart(2, '0')}`
}

// Made once: `toLocaleDateString` builds a formatter per call, which a long
// list of kept records would pay per row.
let dateFormat: Intl.DateTimeFormat | null = null

export function deletedNote(record: VaultKeptRecord, vaultService: string): string | null {
  if (record.reported_deleted_unix_ms === null) return null
  dateFormat ??= new Intl.DateTimeFormat()
  const date = dateFormat.format(new Date(record.reported_deleted_unix_ms))
  return `${vaultService} says it was deleted on ${date}. Keep it again to use it.`
}

export function runSentence(run: VaultRun): string {
  const who = run.machine || 'a machine'
  const time = clock(run.at_unix_ms)
  if (run.verdict === 'ok') {
    const used = run.used.length === 0 ? 'It read none of the secrets kept for it.' : `It used ${joinedList(run.used)}.`
    return `${run.program} ran in the sealed vault for ${who} at ${time}. ${used} The answer went only to ${who}.`
  }
  return `${who} could not run ${run.program} in the sealed vault at ${time}: ${run.message ?? 'it was not allowed'}`
}

export const keptRowText = (record: VaultKeptRecord) =>
  `for ${shortProgram(record.program)}. ${requestersSentence(record.requesters)}. `
