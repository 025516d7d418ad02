// The mesh settings the service holds, the helper this computer has, and the
// actions that change them.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import {
  meshGet,
  meshHelperInstall,
  meshHelperStatus,
  meshHelperUninstall,
  meshSet,
  type MeshSettingsPatch,
} from '@/ipc'
import { failureText } from '@/lib/failure'
import { useAction } from '@/stores/action'
import { useSettingsForm } from '@/stores/settingsForm'
import { isJoined, type LocalHelper, type MeshPeer, type MeshState } from './meshWords'

/** The page's own words for a time-out, in place of the bridge's. */
export const MESH_TEXT = {
  loadTimedOut: "This computer couldn't read the network settings just now.",
  saveTimedOut: "This computer couldn't change the network settings just now. Try again in a moment.",
  uninstallTimedOut: "This computer couldn't remove the mesh helper just now. Try again in a moment.",
}

/** After an install, how often and how long to look for the helper to answer. */
export const INSTALL_POLL_MS = 1000
export const INSTALL_POLL_ATTEMPTS = 6

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export const useMeshStore = defineStore('mesh', () => {
  const { state, error, saving, load, apply, onStateEvent: onMeshStateEvent } = useSettingsForm<MeshState, MeshSettingsPatch>({
    get: meshGet,
    set: meshSet,
    text: MESH_TEXT,
    patch: (current, event) => ({
      ...current,
      config: { ...current.config, enabled: event.enabled as boolean, exit_node: event.exit_node as boolean, use_exit: event.use_exit as string },
      kill_switch_engaged: event.kill_switch_engaged as boolean,
      // The service's view of the helper, as the event carries it.
      helper: { ...current.helper, connected: event.helper_connected as boolean, outdated: event.helper_outdated as boolean },
    }),
  })
  const helper = ref<LocalHelper | null>(null)
  const installing = ref(false)
  const installer = useAction({ error, busy: installing })
  const uninstaller = useAction({ error, busy: installing, timedOut: MESH_TEXT.uninstallTimedOut })

  const engine = computed(() => state.value?.engine ?? null)
  const peers = computed<MeshPeer[]>(() => (engine.value?.peers ?? []).filter((peer) => peer.is_self !== true))
  const exitCandidates = computed(() => peers.value.filter((peer) => peer.exit_node === true))
  const joined = computed(() => isJoined(engine.value))

  async function refreshHelper(): Promise<void> {
    try {
      helper.value = (await meshHelperStatus()) as LocalHelper
    } catch (failure) {
      error.value = failureText(failure)
    }
  }

  async function installHelper(): Promise<void> {
    // A cancelled or refused prompt fails the install: nothing to wait for. The
    // waits read on their own and keep their own failures.
    await installer.run(async () => {
      await meshHelperInstall()
      for (let attempt = 0; attempt < INSTALL_POLL_ATTEMPTS; attempt++) {
        await wait(INSTALL_POLL_MS)
        await Promise.all([refreshHelper(), load()])
        if (state.value?.helper?.connected === true) break
      }
    })
  }

  async function uninstallHelper(): Promise<void> {
    await uninstaller.run(async () => {
      await meshHelperUninstall()
      await Promise.all([refreshHelper(), load()])
    })
  }

  return {
    state, helper, saving, installing, error, engine, peers, exitCandidates, joined,
    load, refreshHelper, apply, installHelper, uninstallHelper, onMeshStateEvent,
  }
})
