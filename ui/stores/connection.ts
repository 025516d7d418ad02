// The bridge state, the service's status record and the kill switch, plus the
// one restart of the service that a version difference earns per page.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import {
  getStatus,
  getVersion,
  takeEarlyStatus,
  setKillSwitch as setKillSwitchCommand,
  toUiError,
  type BridgeConnectionState,
  type ServiceStatus,
} from '@/ipc'
import { isSessionBroken } from '@/lib/labels'
import { useAction } from './action'
import { useDaemonStore } from './daemon'

/** Whether the service lists an operation among the ones it serves. */
export function serviceSupports(status: ServiceStatus | null | undefined, operation: string): boolean {
  return Array.isArray(status?.ops) && status.ops.includes(operation)
}

/** Said for a status read that timed out, in place of the bridge's words. */
export const STATUS_TIMED_OUT = "This computer couldn't read the service's status just now."

export const useConnectionStore = defineStore('connection', () => {
  const bridgeState = ref<BridgeConnectionState>('connecting')
  const bridgeDetail = ref<string | null>(null)
  const status = ref<ServiceStatus | null>(null)
  const statusError = ref<string | null>(null)
  const loadingStatus = ref(false)
  const appVersion = ref<string | null>(null)
  /** A change of the kill switch asked from this page and not yet answered. */
  const killSwitchBusy = ref(false)
  /** Why the last change asked from this page failed; cleared by the next answer or change. */
  const killSwitchError = ref<string | null>(null)
  const skewRestartAttempted = ref(false)
  // A failed read keeps its text shown until a read succeeds; only the newest read lands.
  const statusRead = useAction({
    busy: loadingStatus,
    error: statusError,
    keepsError: true,
    newestWins: true,
    timedOut: STATUS_TIMED_OUT,
  })
  const killSwitchChange = useAction({ busy: killSwitchBusy, error: killSwitchError, rethrows: true })

  const reachable = computed(() => bridgeState.value === 'connected')
  const sessionState = computed(() => status.value?.session_state ?? null)
  const killSwitchEngaged = computed(() => status.value?.kill_switch_engaged === true)
  const enrolled = computed(() => status.value?.enrolled === true)
  const daemonVersion = computed(() => (typeof status.value?.version === 'string' ? status.value.version : null))
  const daemonOutdated = computed(
    () =>
      reachable.value &&
      daemonVersion.value !== null &&
      appVersion.value !== null &&
      daemonVersion.value !== appVersion.value,
  )
  const daemonServesEnroll = computed(() => serviceSupports(status.value, 'enroll'))
  const daemonServesDeenroll = computed(() => serviceSupports(status.value, 'deenroll'))
  const broken = computed(() => status.value?.broken === true)
  const needsReset = computed(() => isSessionBroken(sessionState.value))

  function checkVersionSkew(): void {
    if (skewRestartAttempted.value || !daemonOutdated.value) return
    skewRestartAttempted.value = true
    void useDaemonStore().start()
  }

  /** Reads the status; true when it came. */
  function readStatus(early?: Promise<ServiceStatus>): Promise<boolean> {
    return statusRead.run(async ({ land }) => {
      const reply = await (early ?? getStatus())
      if (land(() => (status.value = reply))) checkVersionSkew()
    })
  }

  async function refreshStatus(): Promise<void> {
    await readStatus()
  }

  // A read started with the page, before the bridge state is known: the status
  // is the first thing the page shows, and waiting for the state first costs
  // a round trip to the service.
  let earlyRead: Promise<boolean> | null = null

  /** Asks for the status at once; the first connected state then uses this answer. */
  function prefetchStatus(): void {
    if (earlyRead === null && bridgeState.value === 'connecting') earlyRead = readStatus(takeEarlyStatus())
  }

  function setBridgeState(state: BridgeConnectionState, detail?: string | null): void {
    bridgeState.value = state
    bridgeDetail.value = detail ?? null
    const early = earlyRead
    if (state !== 'connecting') earlyRead = null
    if (state === 'connected') {
      if (!early) void refreshStatus()
      else
        void early.then((came) => {
          if (!came && bridgeState.value === 'connected') void refreshStatus()
        })
    } else {
      status.value = null
    }
  }

  function applySessionState(state: string): void {
    // A repeated state changes nothing: no new record, nothing for the views to redo.
    if (status.value && status.value.session_state !== state) status.value = { ...status.value, session_state: state }
  }

  /** The switch as the service reports it (an answer or a change made elsewhere, such as the tray). */
  function applyKillSwitch(engaged: boolean): void {
    killSwitchError.value = null
    if (status.value && status.value.kill_switch_engaged !== engaged) {
      status.value = { ...status.value, kill_switch_engaged: engaged }
    }
  }

  /**
   * Asks the service to engage or release the switch. The position changes
   * only with the service's answer; a failure is kept in `killSwitchError`
   * for the page to show, and reaches the caller.
   */
  async function setKillSwitch(engaged: boolean): Promise<void> {
    await killSwitchChange.run(
      async () => {
        const answer = await setKillSwitchCommand(engaged)
        applyKillSwitch(typeof answer?.engaged === 'boolean' ? answer.engaged : engaged)
      },
      {
        reading: (failure) =>
          `${engaged ? 'Could not stop access' : 'Could not resume access'}: ${toUiError(failure).message}`,
      },
    )
  }

  getVersion().then(
    (version) => {
      appVersion.value = version || null
      checkVersionSkew()
    },
    () => {
      // No version known: nothing to compare.
    },
  )

  return {
    bridgeState, bridgeDetail, status, statusError, loadingStatus, appVersion, skewRestartAttempted,
    killSwitchBusy, killSwitchError,
    reachable, sessionState, killSwitchEngaged, enrolled, daemonVersion, daemonOutdated,
    daemonServesEnroll, daemonServesDeenroll, broken, needsReset,
    refreshStatus, prefetchStatus, setBridgeState, applySessionState, applyKillSwitch, setKillSwitch,
  }
})
