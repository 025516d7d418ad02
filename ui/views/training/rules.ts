// The rules of a new training: the draft's defaults, the naming rules, what
// each wizard step is missing, and the `train_start` record a draft becomes.
// Plus the small pieces of the live series the store and the detail share.
import type { JsonObject } from '@/ipc'
import { copyDefaultHyper, defaultHyper, modelNamePattern, slugModelName, trainingEndStates, type Hyper } from '@/views/lab/records'

export type TrainingKind = 'finetune' | 'distill'
export type BaseSource = 'suggested' | 'repo' | 'folder'
export type Quantization = 'q8_0' | 'f16'
export type DraftStep = 'base' | 'data' | 'settings' | 'output'

export interface TrainingDraft {
  kind: TrainingKind
  baseSource: BaseSource
  baseRepo: string
  baseFolder: string
  datasetPath: string
  datasetFormat: string
  valFraction: number
  teacher: string
  promptsPath: string
  teacherSystem: string
  teacherMaxTokens: number
  teacherTemperature: number
  samplesPerPrompt: number
  hyper: Hyper
  name: string
  quantization: Quantization
}

export interface DraftProblem {
  step: DraftStep
  message: string
}

/** [step, loss, lossEma, lr, gradNorm, tokensPerSecond, stepMs] */
export type MetricPoint = readonly number[]
export const metricColumns = ['step', 'loss', 'lossEma', 'lr', 'gradNorm', 'tokensPerSecond', 'stepMs'] as const
export type MetricColumn = (typeof metricColumns)[number]

export interface LogLine {
  level: string
  message: string
}

export interface TrainingJob {
  id: string
  name?: string
  kind?: string
  state?: string
  created_at_ms?: number
  finished_at_ms?: number
  dry_run?: boolean
  message?: string
  error?: { message?: string } | null
  base?: { hf_repo?: string; local_dir?: string }
  dataset?: { path?: string; rows?: number }
  hyper?: { epochs?: number; [key: string]: unknown }
  progress?: {
    step?: number
    total_steps?: number
    epoch?: number
    eta_ms?: number
    elapsed_ms?: number
    loss?: number
    best_loss?: number
    tokens_per_second?: number
    trainable_params?: number
    total_params?: number
    device?: string
  }
  dataset_stats?: {
    train_examples?: number
    val_examples?: number
    trained_tokens?: number
    total_tokens?: number
    longest?: number
    truncated?: number
    skipped?: number
  } | null
  download?: { file?: string; have_bytes?: number; total_bytes?: number } | null
  teacher?: { done?: number; total?: number; generated_tokens?: number; tokens_per_second?: number } | null
  result?: {
    imported?: { digest?: string; name?: string } | null
    quantization?: string
    size_bytes?: number
  } | null
}

export const datasetFormats = ['auto', 'chatml', 'sharegpt', 'alpaca', 'completion'] as const

export function defaultDraft(): TrainingDraft {
  return {
    kind: 'finetune',
    baseSource: 'suggested',
    baseRepo: '',
    baseFolder: '',
    datasetPath: '',
    datasetFormat: 'auto',
    valFraction: 0.05,
    teacher: '',
    promptsPath: '',
    teacherSystem: '',
    teacherMaxTokens: 1024,
    teacherTemperature: 0.7,
    samplesPerPrompt: 1,
    hyper: copyDefaultHyper(),
    name: '',
    quantization: 'q8_0',
  }
}

export const hfRepoPattern = /^[A-Za-z0-9][A-Za-z0-9._-]*\/[A-Za-z0-9][A-Za-z0-9._-]*$/

type HyperKey = keyof typeof defaultHyper
const HYPER_KEYS = Object.keys(defaultHyper) as HyperKey[]

function sameValue(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) || Array.isArray(b)) {
    // Item by item: joining with commas would call ["a,b"] and ["a", "b"] equal.
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((item, i) => item === b[i])
  }
  return a === b
}

/** Only the hyper-parameters that differ from the defaults, in their order. */
export function hyperPatch(hyper: Partial<Record<HyperKey, unknown>>): JsonObject {
  const patch: JsonObject = {}
  for (const key of HYPER_KEYS) {
    if (!(key in hyper)) continue
    const value = hyper[key]
    if (sameValue(value, defaultHyper[key])) continue
    patch[key] = (Array.isArray(value) ? [...value] : value) as JsonObject[string]
  }
  return patch
}

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)
const atLeast = (value: unknown, least: number) => isNumber(value) && value >= least
const isWhole = (value: unknown, least: number) => atLeast(value, least) && Number.isInteger(value)

// The service reads these as unsigned whole numbers and would refuse anything
// else with its decoder's own words; the form says it first, in its own.
// Each names its own lower bound; where a rule of its own already reports a
// value below it (`bounded`), the sentence is kept for fractions.
const WHOLE_SETTINGS: readonly { key: HyperKey; label: string; least: number; bounded?: true }[] = [
  { key: 'epochs', label: 'Passes over the data', least: 1, bounded: true },
  { key: 'lora_rank', label: 'LoRA rank', least: 1, bounded: true },
  { key: 'max_seq_length', label: 'Longest example', least: 128, bounded: true },
  { key: 'batch_size', label: 'Batch size', least: 1, bounded: true },
  { key: 'gradient_accumulation_steps', label: 'Accumulation', least: 1, bounded: true },
  { key: 'checkpoint_interval', label: 'Save a checkpoint every', least: 0 },
  { key: 'eval_interval', label: 'Check every', least: 0 },
  { key: 'seed', label: 'Seed', least: 0 },
]
const wholeMessage = (label: string, least: number) => `${label} takes a whole number, ${least} or more.`

export function validateDraft(draft: TrainingDraft): DraftProblem[] {
  const problems: DraftProblem[] = []
  const add = (step: DraftStep, message: string) => problems.push({ step, message })

  if (draft.baseSource === 'folder') {
    if (!draft.baseFolder.trim()) add('base', 'Choose the folder the base model is in.')
  } else {
    const repo = draft.baseRepo.trim()
    if (!repo) add('base', 'Choose a base model.')
    else if (!hfRepoPattern.test(repo)) {
      add('base', 'A Hugging Face model is written owner/name, like Qwen/Qwen2.5-0.5B-Instruct.')
    }
  }

  if (draft.kind === 'distill') {
    if (!draft.teacher) add('data', 'Choose the teacher model.')
    if (!draft.promptsPath.trim()) add('data', 'Choose the file of prompts for the teacher.')
    if (!isWhole(draft.teacherMaxTokens, 16)) add('data', wholeMessage('Longest answer', 16))
    if (!isWhole(draft.samplesPerPrompt, 1)) add('data', wholeMessage('Answers per prompt', 1))
    if (!atLeast(draft.teacherTemperature, 0)) add('data', 'The temperature must be 0 or more.')
  } else if (!draft.datasetPath.trim()) {
    add('data', 'Choose the file to train on.')
  }

  const h = draft.hyper
  if (!atLeast(h.epochs, 1)) add('settings', 'Train for at least one pass over the data.')
  if (!(isNumber(h.learning_rate) && h.learning_rate > 0 && h.learning_rate < 1)) {
    add('settings', 'The learning rate must be between 0 and 1.')
  }
  if (!atLeast(h.lora_rank, 1)) add('settings', 'The adapter rank must be at least 1.')
  if (!atLeast(h.max_seq_length, 128)) add('settings', 'The longest example must be at least 128 tokens.')
  if (!atLeast(h.batch_size, 1) || !atLeast(h.gradient_accumulation_steps, 1)) {
    add('settings', 'Batch size and accumulation must both be at least 1.')
  }
  if (!(isNumber(draft.valFraction) && draft.valFraction >= 0 && draft.valFraction < 0.5)) {
    add('settings', 'Hold back less than half of the data for checking.')
  }
  for (const { key, label, least, bounded } of WHOLE_SETTINGS) {
    const value = h[key]
    const wrong = bounded ? atLeast(value, least) && !Number.isInteger(value) : !isWhole(value, least)
    if (wrong) add('settings', wholeMessage(label, least))
  }
  if (!(isNumber(h.warmup_fraction) && h.warmup_fraction >= 0 && h.warmup_fraction <= 0.5)) {
    add('settings', 'The warm-up share must be from 0 to 0.5.')
  }
  if (!(isNumber(h.lora_alpha) && h.lora_alpha > 0)) add('settings', 'LoRA alpha must be above 0.')

  if (!modelNamePattern.test(draft.name.trim())) {
    add('output', 'Name the model with lowercase letters, digits, dots and dashes — for example support-bot.')
  }
  return problems
}

export function buildTrainStart(draft: TrainingDraft, dryRun: boolean): JsonObject {
  const distill = draft.kind === 'distill'
  const dataset: JsonObject = { path: distill ? '' : draft.datasetPath.trim() }
  if (!distill && draft.datasetFormat !== 'auto') dataset.format = draft.datasetFormat
  if (draft.valFraction > 0) dataset.val_fraction = draft.valFraction

  const params: JsonObject = {
    kind: draft.kind,
    name: draft.name.trim(),
    base: draft.baseSource === 'folder' ? { local_dir: draft.baseFolder.trim() } : { hf_repo: draft.baseRepo.trim() },
    dataset,
    export: { quantization: draft.quantization },
  }
  if (distill) {
    const teacher: JsonObject = {
      teacher: draft.teacher,
      prompts_path: draft.promptsPath.trim(),
      max_tokens: draft.teacherMaxTokens,
      temperature: draft.teacherTemperature,
      samples_per_prompt: draft.samplesPerPrompt,
    }
    const system = draft.teacherSystem.trim()
    if (system) teacher.system = system
    params.distill = teacher
  }
  const hyper = hyperPatch(draft.hyper)
  if (Object.keys(hyper).length > 0) params.hyper = hyper
  if (dryRun && !distill) params.dry_run = true
  return params
}

/** The name proposed on reaching the naming step: the base's last part and what the training does. */
export function proposedName(draft: TrainingDraft): string {
  const last =
    draft.baseSource === 'folder'
      ? (draft.baseFolder.split('/').filter((part) => part.trim() !== '').pop() ?? '')
      : draft.baseRepo.trim().slice(draft.baseRepo.trim().lastIndexOf('/') + 1)
  return slugModelName(`${last}-${draft.kind === 'distill' ? 'distilled' : 'tuned'}`)
}

export const isActiveJob = (job: { state?: unknown }): boolean =>
  !trainingEndStates.includes(typeof job.state === 'string' ? job.state : '')

export function seriesColumn(points: readonly MetricPoint[], column: MetricColumn): [number, number][] {
  const at = metricColumns.indexOf(column)
  return points.map((p) => [p[0], p[at]] as [number, number])
}

/** Appends the points whose step is above the last kept one; returns how many. */
export function appendNewPoints(list: MetricPoint[], points: readonly MetricPoint[]): number {
  let last = list.length > 0 ? list[list.length - 1][0] : -Infinity
  let added = 0
  for (const point of points) {
    if (!Array.isArray(point) || !(point[0] > last)) continue
    list.push(point)
    last = point[0]
    added++
  }
  return added
}

export function normalizeLogLine(line: unknown): LogLine {
  if (typeof line === 'string') return { level: 'info', message: line }
  const record = (typeof line === 'object' && line !== null ? line : {}) as { level?: unknown; message?: unknown }
  const level = typeof record.level === 'string' && record.level ? record.level : 'info'
  return { level, message: typeof record.message === 'string' ? record.message : String(record.message ?? '') }
}
