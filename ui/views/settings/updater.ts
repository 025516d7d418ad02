// Updates of the application itself through the shell's updater: check,
// download with progress, install and restart.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { shell, type UpdateInfo, type UpdateProgress } from '@/ipc'
import { failureText } from '@/lib/failure'

export type UpdaterState =
  | 'idle'
  | 'checking'
  | 'up-to-date'
  | 'available'
  | 'downloading'
  | 'ready'
  | 'unconfigured'
  | 'error'

// The shell's one failure for a build without an update feed or key; any other
// failure, whatever words it holds, is a failure.
const NOT_CONFIGURED = 'the updater is not configured'


export function isNotConfigured(text: string): boolean {
  return text.trim().toLowerCase().startsWith(NOT_CONFIGURED)
}

export const useUpdaterStore = defineStore('updater', () => {
  const state = ref<UpdaterState>('idle')
  const version = ref<string | null>(null)
  const notes = ref<string | null>(null)
  const progress = ref(0)
  const error = ref<string | null>(null)
  // Kept for installUpdate; the page sees only its version and notes.
  let offered: UpdateInfo | null = null

  async function checkForUpdate(): Promise<void> {
    state.value = 'checking'
    error.value = null
    try {
      const update = await shell().updater.check()
      if (!update) {
        offered = null
        state.value = 'up-to-date'
        return
      }
      offered = update
      version.value = typeof update.version === 'string' ? update.version : null
      notes.value = typeof update.body === 'string' && update.body !== '' ? update.body : null
      state.value = 'available'
    } catch (failure) {
      const text = failureText(failure)
      if (isNotConfigured(text)) {
        state.value = 'unconfigured'
      } else {
        state.value = 'error'
        error.value = text
      }
    }
  }

  async function installUpdate(): Promise<void> {
    if (!offered) return
    state.value = 'downloading'
    progress.value = 0
    error.value = null
    let total = 0
    let received = 0
    const follow = (event: UpdateProgress) => {
      switch (event?.event) {
        case 'Started':
          total = typeof event.contentLength === 'number' && event.contentLength > 0 ? event.contentLength : 0
          break
        case 'Progress':
          received += typeof event.chunkLength === 'number' ? event.chunkLength : 0
          progress.value = total > 0 ? Math.min(1, received / total) : 0
          break
        case 'Finished':
          progress.value = 1
          break
      }
    }
    try {
      const updater = shell().updater
      await updater.download(follow)
      await updater.install()
      state.value = 'ready'
      await shell().restart()
    } catch (failure) {
      state.value = 'error'
      error.value = failureText(failure)
    }
  }

  return { state, version, notes, progress, error, checkForUpdate, installUpdate }
})
