// The models kept on this computer, for the model fields of plug-in settings.
// The form reads them through `KeptModelsSource`, the part of the models store
// it needs; until that store is in the build, a small read of `models_list`
// stands in for it.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { modelsList, toUiError } from '@/ipc'

export interface KeptModel {
  name: string
  digest: string
  quantization?: string
}

export interface KeptModelsSource {
  readonly state: { resident?: KeptModel[] } | null
  readonly loading: boolean
  load(): unknown
}

const useKeptModelsStore = defineStore('pluginKeptModels', () => {
  const state = ref<{ resident?: KeptModel[] } | null>(null)
  const loading = ref(false)
  const error = ref<string | null>(null)

  async function load(): Promise<void> {
    loading.value = true
    error.value = null
    try {
      state.value = (await modelsList()) as { resident?: KeptModel[] }
    } catch (failure) {
      error.value = toUiError(failure).message
    } finally {
      loading.value = false
    }
  }

  return { state, loading, error, load }
})

export function useKeptModels(): KeptModelsSource {
  return useKeptModelsStore()
}
