// The model lab's words for run phases, stages, job states and model facts.
// Every table falls back to the key made readable.

export type RunKind = 'chat' | 'image' | 'decide'
export type Tone = 'ok' | 'alert' | 'warn' | 'neutral' | 'active'

/** Underscores to spaces, trimmed, first letter upper-cased. */
export function humanizeWord(text: string): string {
  const spaced = String(text ?? '').replace(/_/g, ' ').trim()
  return spaced ? spaced[0].toUpperCase() + spaced.slice(1) : ''
}

const lookup = (table: Record<string, string>, key: string | null | undefined): string =>
  typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : humanizeWord(key ?? '')

const RUN_PHASES: Record<string, string> = {
  queued: 'Waiting its turn',
  loading: 'Loading the model',
  generating: 'Writing',
  denoising: 'Drawing',
  decoding: 'Finishing the picture',
  done: 'Done',
  failed: "Didn't finish",
  cancelled: 'Stopped',
}

export function runPhaseWord(phase: string | null | undefined, kind: RunKind): string {
  if (phase === 'prefill') return kind === 'decide' ? 'Reading' : 'Reading your message'
  return lookup(RUN_PHASES, phase)
}

const FINISH_REASONS: Record<string, string> = {
  stop: 'Finished its answer',
  length: 'Reached the length limit',
  cancelled: 'You stopped it',
}

export function finishReasonWord(reason: string | null | undefined): string {
  if (!reason) return '—'
  return lookup(FINISH_REASONS, reason)
}

export type PictureStage = 'prompt' | 'draw' | 'develop'

export const pictureStages: readonly { id: PictureStage; label: string }[] = [
  { id: 'prompt', label: 'Read the prompt' },
  { id: 'draw', label: 'Draw' },
  { id: 'develop', label: 'Develop' },
]

export function pictureStageOf(stage: string | null | undefined): PictureStage {
  if (stage === 'loading_text_encoder' || stage === 'encoding_prompt') return 'prompt'
  if (stage === 'loading_denoiser' || stage === 'denoising') return 'draw'
  return 'develop'
}

const PICTURE_STAGES: Record<string, string> = {
  loading_text_encoder: 'Loading what reads the prompt',
  encoding_prompt: 'Reading the prompt',
  loading_denoiser: 'Loading the model',
  denoising: 'Drawing',
  loading_decoder: 'Loading the finisher',
  decoding: 'Developing the picture',
}
export const pictureStageWord = (stage: string | null | undefined) => lookup(PICTURE_STAGES, stage)

export const trainingKindWord = (kind: string | null | undefined) =>
  lookup({ distill: 'Distill', finetune: 'Fine-tune' }, kind)

const TRAINING_STATES: Record<string, string> = {
  queued: 'Waiting',
  teacher: 'Teacher answering',
  downloading: 'Downloading the base',
  preparing: 'Preparing the data',
  training: 'Training',
  exporting: 'Saving the model',
  importing: 'Adding it to this computer',
  done: 'Done',
  stopped: 'Stopped',
  failed: 'Failed',
}
export const trainingStateWord = (state: string | null | undefined) => lookup(TRAINING_STATES, state)

export function trainingStateTone(state: string | null | undefined): Tone {
  switch (state) {
    case 'done':
      return 'ok'
    case 'failed':
      return 'alert'
    case 'stopped':
      return 'warn'
    case 'queued':
      return 'neutral'
    default:
      return 'active'
  }
}

const PUBLISH_PHASES: Record<string, string> = {
  hashing: 'Checking the file',
  uploading: 'Sending',
  completing: 'Finishing the upload',
  publishing: 'Publishing',
  done: 'Published',
  failed: 'Failed',
  cancelled: 'Canceled',
}
export const publishPhaseWord = (phase: string | null | undefined) => lookup(PUBLISH_PHASES, phase)
export const publishedStateWord = (state: string | null | undefined) =>
  lookup({ published: 'Available', publishing: 'Publishing', failed: 'Failed' }, state)

export type Visibility = 'private' | 'kelmar' | 'public'

export function normalizeVisibility(value: unknown): Visibility {
  return value === 'private' || value === 'kelmar' ? value : 'public'
}

export function visibilityLabel(value: unknown): string {
  return { private: 'Only me', kelmar: 'My Kelmar', public: 'Everyone' }[normalizeVisibility(value)]
}

export function visibilitySentence(value: unknown): string {
  if (value === 'private') return 'Only your own computers can download it.'
  if (value === 'kelmar') return 'Every computer in your Kelmar can download it.'
  return 'Every computer on vrenk can find and download it. Needs an owner or admin of your Kelmar.'
}

export type Origin = 'trained' | 'imported' | 'downloaded'

export function chatModelOrigin(model: { trained?: unknown; locally_imported?: unknown }): Origin {
  if (model.trained) return 'trained'
  return model.locally_imported ? 'imported' : 'downloaded'
}

export function pictureModelOrigin(model: { catalog_verified?: unknown }): Origin {
  return model.catalog_verified ? 'downloaded' : 'imported'
}

export function originWord(origin: string): string {
  if (origin === 'trained') return 'Trained here'
  if (origin === 'imported') return 'Imported'
  return 'Downloaded'
}

const ENGINE_STATES: Record<string, string> = {
  running: 'Running',
  ready: 'Running',
  idle: 'Not started yet',
  stopped: 'Stopped',
  kill_switch: 'Held by Stop all access',
  starting: 'Starting',
  restarting: 'Restarting',
  failed: 'Stopped unexpectedly',
  crashed: 'Stopped unexpectedly',
}

export function engineStateWord(state: string | null | undefined, installed: boolean | undefined): string {
  if (installed === false || state === 'not_installed') return 'Not installed'
  return lookup(ENGINE_STATES, state)
}

export function engineKindWord(engine: string | null | undefined): string | null {
  const kind = typeof engine === 'string' ? engine.toLowerCase() : ''
  if (kind === 'mlx') return 'Apple MLX'
  if (kind === 'candle') return 'Standard'
  return null
}

export function deviceWord(device: string | null | undefined): string {
  if (!device) return '—'
  const known: Record<string, string> = { metal: 'GPU (Metal)', cuda: 'GPU (CUDA)', cpu: 'Processor only' }
  const word = device.toLowerCase()
  return Object.hasOwn(known, word) ? known[word] : device
}

export interface PictureModelFacts {
  ready_for_owner?: boolean
  complete?: boolean
  acknowledged?: boolean
  missing?: string[]
  license_terms?: { requires_acknowledgement?: boolean } | null
}

export function pictureReadiness(model: PictureModelFacts): string {
  if (model.ready_for_owner) return 'Ready'
  if (model.complete) {
    const needsAck = model.license_terms?.requires_acknowledgement === true && model.acknowledged !== true
    return needsAck ? 'Needs its license accepted' : 'Not ready'
  }
  if (Array.isArray(model.missing) && model.missing.length) return `Missing its ${model.missing.join(', ')}`
  return 'Not fully downloaded'
}
