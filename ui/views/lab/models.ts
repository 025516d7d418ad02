// The models on this computer as the service lists them (`studio_models`):
// the Studio runs them, Training starts from and publishes them, the Library
// lists and publishes them.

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
