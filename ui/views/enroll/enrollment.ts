// Joining this computer to a Kelmar: the form's texts, the enrolment call and
// the service restart that loads the new identity.
import { defineStore } from 'pinia'
import { computed, ref, watch } from 'vue'
import { invoke, type JsonObject } from '@/ipc'
import { failureText } from '@/lib/failure'
import { useConnectionStore, useDaemonStore, useNavStore, type Handed } from '@/stores'

export type EnrollState = 'idle' | 'enrolling' | 'restarting' | 'error' | 'done'

export interface EnrollError {
  code: string
  message: string
}

export interface EnrollResult extends JsonObject {
  display_name?: string
  hub_root_domain?: string
}

const SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:\/\//
const PORT = /:\d+$/
// Letter-digit-hyphen labels only: "good.example@evil.example" or a host with
// a fragment would make the address shown differ from the one opened or sent.
const LABEL = '[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?'
const PLAIN_HOST = new RegExp(`^(?=.{1,253}$)${LABEL}(?:\\.${LABEL})*$`)
// A browser reads a host that ends in a number as an IPv4 address ("127.1" is
// 127.0.0.1), so only the address's own dotted form may end in one.
const NUMERIC_LAST_LABEL = /(?:^|\.)(?:\d+|0x[0-9a-f]*)$/
const OCTET = '(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)'
const DOTTED_IPV4 = new RegExp(`^${OCTET}(?:\\.${OCTET}){3}$`)
const ENROLL_LINK = /\/enroll\/([A-Za-z0-9_-]+)/

export const RESTART_FAILED_AFTER_ENROLL =
  'Enrolled, but the background service did not come back up. Start it from the Service panel.'
export const RESTART_FAILED = 'Could not restart the background service. Start it from the Service panel, then try again.'

/**
 * The bare lower-case host name of a typed or linked Kelmar address (scheme,
 * path, query, port and a final dot removed); empty when what is left is not
 * a plain host name.
 */
export function normalizeHub(typed: string): string {
  let host = typed.trim().replace(SCHEME, '')
  host = host.split('/')[0].split('?')[0]
  host = host.replace(PORT, '')
  if (host.endsWith('.')) host = host.slice(0, -1)
  host = host.toLowerCase()
  if (!PLAIN_HOST.test(host)) return ''
  if (NUMERIC_LAST_LABEL.test(host) && !DOTTED_IPV4.test(host)) return ''
  return host
}

/** The code itself, also when the whole enrolment link was pasted. */
export function normalizeCode(typed: string): string {
  const trimmed = typed.trim()
  return ENROLL_LINK.exec(trimmed)?.[1] ?? trimmed
}

/** Said for an enrolment that timed out, in place of the bridge's words. */
export const ENROLL_TIMED_OUT = "This computer couldn't be enrolled just now. Try again in a moment."

// The command is invoked directly, so the failure is whatever the shell rejected with.
function enrollError(failure: unknown): EnrollError {
  const record = typeof failure === 'object' && failure !== null ? (failure as Record<string, unknown>) : {}
  return {
    code: typeof record.code === 'string' ? record.code : 'unknown',
    message: failureText(failure, { timedOut: ENROLL_TIMED_OUT }),
  }
}

const nonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== ''

export const useEnrollmentStore = defineStore('enrollment', () => {
  const hub = ref('')
  const code = ref('')
  const deviceName = ref('')
  const state = ref<EnrollState>('idle')
  const error = ref<EnrollError | null>(null)
  const result = ref<EnrollResult | null>(null)
  const prefillFromExternalLink = ref(false)

  const normalizedHub = computed(() => normalizeHub(hub.value))
  const normalizedCode = computed(() => normalizeCode(code.value))
  /** Something was typed, but it is not a host name the form will use. */
  const hubRejected = computed(() => hub.value.trim() !== '' && normalizedHub.value === '')
  const busy = computed(() => state.value === 'enrolling' || state.value === 'restarting')
  const canSubmit = computed(() => !busy.value && normalizedHub.value !== '' && normalizedCode.value !== '')
  const codeUrl = computed(() => (normalizedHub.value ? `https://${normalizedHub.value}/settings/devices` : ''))
  const codeRejected = computed(() => error.value?.code === 'pairing_code_rejected')
  const daemonOutdated = computed(() => error.value?.code === 'daemon_outdated')

  /** A pairing link fills what it carries, whether or not the form is on screen. */
  function fillFrom(handed: Handed<'status'> | null): void {
    if (!handed) return
    const pair = handed.pair
    if (nonEmptyText(pair?.hub)) hub.value = pair.hub
    if (nonEmptyText(pair?.code)) code.value = pair.code
    if (nonEmptyText(pair?.name)) deviceName.value = pair.name
    prefillFromExternalLink.value = pair?.from_external_link === true && nonEmptyText(pair?.hub)
  }
  const nav = useNavStore()
  watch(
    () => nav.handed.status,
    (handed) => {
      if (handed) fillFrom(nav.take('status'))
    },
    { immediate: true, flush: 'sync' },
  )

  async function submit(): Promise<boolean> {
    if (!canSubmit.value) return false
    state.value = 'enrolling'
    error.value = null
    let reply: EnrollResult
    try {
      reply = (await invoke('enroll_device', {
        hubRootDomain: normalizedHub.value,
        pairingCode: normalizedCode.value,
        displayName: deviceName.value.trim(),
      })) as EnrollResult
    } catch (failure) {
      error.value = enrollError(failure)
      state.value = 'error'
      return false
    }
    result.value = reply
    state.value = 'restarting'
    if (!(await useDaemonStore().start())) {
      error.value = { code: 'restart_failed', message: RESTART_FAILED_AFTER_ENROLL }
      state.value = 'error'
      return false
    }
    await useConnectionStore().refreshStatus()
    code.value = ''
    prefillFromExternalLink.value = false
    state.value = 'done'
    return true
  }

  /** For a service too old to enrol: restart it to load the installed update, then enrol. */
  async function restartServiceAndRetry(): Promise<boolean> {
    if (codeRejected.value) return false
    state.value = 'restarting'
    error.value = null
    const daemon = useDaemonStore()
    if (!(await daemon.start())) {
      error.value = { code: 'restart_failed', message: daemon.lastError || RESTART_FAILED }
      state.value = 'error'
      return false
    }
    state.value = 'idle'
    return submit()
  }

  /** After the device was reset; the typed texts stay. */
  function reset(): void {
    state.value = 'idle'
    error.value = null
    result.value = null
    prefillFromExternalLink.value = false
  }

  return {
    hub, code, deviceName, state, error, result, prefillFromExternalLink,
    normalizedHub, normalizedCode, hubRejected, busy, canSubmit, codeUrl, codeRejected, daemonOutdated,
    submit, restartServiceAndRetry, reset,
  }
})
