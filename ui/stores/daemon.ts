// The service's installation and run state, and the actions that install,
// start, stop and uninstall it. The service-control commands are invoked by
// name here rather than through wrappers.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { invoke, type DaemonStatus } from '@/ipc'
import { failureText } from '@/lib/failure'
import { useAction } from './action'

export type DaemonPosture = 'unknown' | 'running' | 'unavailable' | 'stopped' | 'not-installed'
type DaemonCommand = 'daemon_install' | 'daemon_start' | 'daemon_stop' | 'daemon_uninstall'

/** A command reports success before the service is up (or down); check this often, this many times. */
export const REACHABILITY_POLL_MS = 200
export const REACHABILITY_POLL_ATTEMPTS = 25


const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export const useDaemonStore = defineStore('daemon', () => {
  const status = ref<DaemonStatus | null>(null)
  const busy = ref(false)
  const lastError = ref<string | null>(null)
  const lastAction = ref<string | null>(null)
  // The runner writes its own failures: a failed command is said before the
  // refresh that follows it, which may say its own.
  const control = useAction({ busy, error: lastError })

  const posture = computed<DaemonPosture>(() => {
    const current = status.value
    if (!current) return 'unknown'
    if (current.reachable) return 'running'
    if (current.binary?.source === 'missing') return 'unavailable'
    if (current.installed) return 'stopped'
    return 'not-installed'
  })

  async function refresh(): Promise<void> {
    try {
      status.value = (await invoke('daemon_status')) as DaemonStatus
    } catch (failure) {
      lastError.value = failureText(failure)
    }
  }

  async function waitForReachability(wanted: boolean): Promise<boolean> {
    for (let attempt = 0; attempt < REACHABILITY_POLL_ATTEMPTS; attempt++) {
      await wait(REACHABILITY_POLL_MS)
      try {
        const answer = (await invoke('daemon_status')) as DaemonStatus
        status.value = answer
        if (answer?.reachable === wanted) return true
      } catch {
        // A failed look counts as a miss; the next attempt tries again.
      }
    }
    return false
  }

  async function run(command: DaemonCommand, label: string): Promise<boolean> {
    lastAction.value = label
    return (await control.attempt(() => runCommand(command, label))) === true
  }

  async function runCommand(command: DaemonCommand, label: string): Promise<boolean> {
    try {
      await invoke(command)
    } catch (failure) {
      lastError.value = failureText(failure)
      await refresh()
      return false
    }
    const comesUp = command !== 'daemon_stop' && command !== 'daemon_uninstall'
    const reached = await waitForReachability(comesUp)
    await refresh()
    if (!reached) {
      lastError.value = comesUp
        ? `${label} reported success but the service never came up. Check its log with: journalctl --user -u sh.tavlo.kestrune.service`
        : `${label} reported success but the service is still running.`
    }
    return reached
  }

  const install = () => run('daemon_install', 'Install')
  const start = () => run('daemon_start', 'Start')
  const stop = () => run('daemon_stop', 'Stop')
  const uninstall = () => run('daemon_uninstall', 'Uninstall')

  /** Starts the service when it is installed but not running. */
  async function autoStartIfInstalled(): Promise<void> {
    await refresh()
    if (posture.value === 'stopped') await start()
  }

  function clearError(): void {
    lastError.value = null
  }

  return {
    status, busy, lastError, lastAction, posture,
    refresh, install, start, stop, uninstall, autoStartIfInstalled, clearError,
  }
})
