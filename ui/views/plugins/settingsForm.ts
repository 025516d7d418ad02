// The rules of the plug-in settings form: the draft read from the settings,
// what counts as changed, integer checks and the patch a save sends.
import type { JsonObject } from '@/ipc'
import { bareRecord } from '@/lib/records'
import type { KeptModel } from './keptModels'
import type { SettingField, SettingOption } from './pluginsStore'

export type DraftValue = string | boolean
/** Entries by the field keys the plug-in chose. */
export type Draft = ReadonlyMap<string, DraftValue>

/** A field's entry as read from the settings: switches are on only for true, the rest is text. */
export function readEntry(field: SettingField, settings: JsonObject): DraftValue {
  const value = Object.hasOwn(settings, field.key) ? settings[field.key] : undefined
  if (field.kind === 'boolean') return value === true
  if (value === undefined || value === null) return ''
  return typeof value === 'string' ? value : JSON.stringify(value)
}

export function buildDraft(schema: readonly SettingField[], settings: JsonObject): Draft {
  return new Map(schema.map((field) => [field.key, readEntry(field, settings)]))
}

export function changedFields(schema: readonly SettingField[], draft: Draft, settings: JsonObject): SettingField[] {
  return schema.filter((field) => draft.get(field.key) !== readEntry(field, settings))
}

const WHOLE_NUMBER = /^-?\d+$/

/** Why an integer field's text cannot be sent, or null; blank text stands for the default. */
export function integerError(field: SettingField, text: string): string | null {
  const trimmed = text.trim()
  if (trimmed === '') return null
  if (!WHOLE_NUMBER.test(trimmed)) return 'must be a whole number'
  const value = Number(trimmed)
  if (typeof field.min === 'number' && value < field.min) return `must be at least ${field.min}`
  if (typeof field.max === 'number' && value > field.max) return `must be at most ${field.max}`
  // Beyond this a number would be sent rounded, not as typed.
  if (value > Number.MAX_SAFE_INTEGER) return `must be at most ${Number.MAX_SAFE_INTEGER}`
  if (value < Number.MIN_SAFE_INTEGER) return `must be at least ${Number.MIN_SAFE_INTEGER}`
  return null
}

/** Errors of the changed integer fields, by key. */
export function fieldErrors(schema: readonly SettingField[], draft: Draft, settings: JsonObject): Map<string, string> {
  const errors = new Map<string, string>()
  for (const field of changedFields(schema, draft, settings)) {
    if (field.kind !== 'integer') continue
    const error = integerError(field, String(draft.get(field.key) ?? ''))
    if (error) errors.set(field.key, error)
  }
  return errors
}

/** The changed fields only: a cleared field goes as null, the service's default. */
export function buildPatch(schema: readonly SettingField[], draft: Draft, settings: JsonObject): JsonObject {
  // A key such as "__proto__" must stay a member of what is sent.
  const patch = bareRecord<JsonObject[string]>()
  for (const field of changedFields(schema, draft, settings)) {
    const entry = draft.get(field.key) ?? ''
    if (field.kind === 'boolean') {
      patch[field.key] = entry === true
      continue
    }
    const text = String(entry).trim()
    if (text === '') patch[field.key] = null
    else patch[field.key] = field.kind === 'integer' ? Number(text) : text
  }
  return patch
}

export interface ModelOption {
  value: string
  label: string
}

/** One option per kept model; a name shared by another model (ignoring case) gives way to the digest. */
export function modelOptions(resident: readonly KeptModel[]): ModelOption[] {
  const seen = new Map<string, number>()
  for (const model of resident) {
    const name = model.name.toLowerCase()
    seen.set(name, (seen.get(name) ?? 0) + 1)
  }
  return resident.map((model) => ({
    value: (seen.get(model.name.toLowerCase()) ?? 0) > 1 ? model.digest : model.name,
    label: model.quantization ? `${model.name} · ${model.quantization}` : model.name,
  }))
}

export function choicePlaceholder(field: SettingField): string {
  const fallback = (field.options ?? []).find((option) => option.value === field.placeholder)
  return fallback ? `${fallback.label} (default)` : 'Default'
}

/** The option in effect: the draft's when it is one, else the default the placeholder names. */
export function optionInEffect(field: SettingField, entry: DraftValue): SettingOption | null {
  const options = field.options ?? []
  return (
    options.find((option) => option.value === entry) ??
    options.find((option) => option.value === field.placeholder) ??
    null
  )
}
