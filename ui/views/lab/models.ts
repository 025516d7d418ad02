// The models on this computer as the service lists them (`studio_models`):
// the Studio runs them, Training starts from and publishes them, the Library
// lists and publishes them. One list for the three pages, read by whichever
// page is shown.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import { studioModels } from '@/ipc'
import { useLabAction, type LabError } from './labError'

export interface ChatModel {
  name: string
  digest?: string
  quantization?: string
  context_len?: number
  size_bytes?: number
  vision?: boolean
  trained?: boolean
  locally_imported?: boolean
  license?: string
  family?: string
  architecture?: string
}

export interface LicenseTerms {
  name?: string
  summary?: string
  url?: string
  requires_acknowledgement?: boolean
  commercial_use?: boolean
}

export interface PictureModel {
  name: string
  license?: string
  license_terms?: LicenseTerms | null
  acknowledged?: boolean
  complete?: boolean
  missing?: string[]
  ready_for_owner?: boolean
  size_bytes?: number
  catalog_verified?: boolean
}

export interface DecisionModel {
  name: string
  digest?: string
  size_bytes?: number
  configured?: boolean
  head?: string
}

export interface StudioModels {
  chat?: ChatModel[]
  pictures?: PictureModel[]
  decision?: DecisionModel[]
  defaults?: { chat?: string; image?: string; decide?: string }
}

export const useLabModelsStore = defineStore('lab-models', () => {
  // Each read replaces the list whole: kept shallow, a list of thousands of
  // models costs no reactive wrapper per model.
  const models = shallowRef<StudioModels | null>(null)
  const loading = ref(false)
  const error = ref<LabError | null>(null)
  // A failed read keeps its note shown until a read succeeds. The pages read
  // the list as they show and on events: only the newest read lands.
  const reader = useLabAction({ busy: loading, error, keepsError: true, newestWins: true })

  const chat = computed(() => models.value?.chat ?? [])
  const pictures = computed(() => models.value?.pictures ?? [])
  const decision = computed(() => models.value?.decision ?? [])

  /** Reads the list; `read` sees it before the read counts as done. False when it failed. */
  function load(read?: () => void): Promise<boolean> {
    return reader.run(async ({ land }) => {
      const reply = (await studioModels()) as StudioModels
      land(() => {
        models.value = reply
        read?.()
      })
    })
  }

  return { models, loading, error, chat, pictures, decision, load }
})
