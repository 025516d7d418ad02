// The models kept on this computer, for the model fields of plug-in settings:
// the part of the lending page's models store that the form needs.
import { useModelsStore } from '@/views/lending/modelsStore'

export interface KeptModel {
  name: string
  digest: string
  quantization?: string
}

export interface KeptModelsSource {
  readonly state: { resident?: KeptModel[] } | null
  readonly loading: boolean
  /** Why the last action failed; the reason there is no list while there is none. */
  readonly error: string | null
  load(): unknown
}

export function useKeptModels(): KeptModelsSource {
  return useModelsStore() as KeptModelsSource
}
