// What the publish dialog offers and sends.
import type { JsonObject } from '@/ipc'
import { licenseName } from '@/lib/labels'
import { modelNamePattern } from './records'

/** A local chat model as the dialog reads it. */
export interface PublishableModel {
  name: string
  digest?: string
  size_bytes?: number
  vision?: boolean
  license?: string
  family?: string
  architecture?: string
  quantization?: string
  context_len?: number
}

export const LICENSE_CHOICES = ['apache-2.0', 'mit', 'llama3', 'gemma-terms', 'cc-by-4.0', 'cc-by-sa-4.0', 'openrail']
export const OTHER_LICENSE = 'other'

const licenseId = (text: string | null | undefined) => (text ?? '').trim().toLowerCase()

/** The licence chosen when the dialog opens. */
export const initialLicense = (model: PublishableModel | null) => licenseId(model?.license) || 'apache-2.0'

export function licenseItems(model: PublishableModel | null): { value: string; label: string }[] {
  const own = licenseId(model?.license)
  const ids = own && !LICENSE_CHOICES.includes(own) ? [own, ...LICENSE_CHOICES] : LICENSE_CHOICES
  return [...ids.map((id) => ({ value: id, label: licenseName(id) })), { value: OTHER_LICENSE, label: 'Another license…' }]
}

export const licenseToSend = (choice: string, other: string) => (choice === OTHER_LICENSE ? licenseId(other) : choice)

export function publishNameMessage(name: string): string | null {
  const trimmed = name.trim()
  if (!trimmed) return 'Give it a name.'
  if (!modelNamePattern.test(trimmed)) return 'Use lowercase letters, digits, dots and dashes.'
  return null
}

export function publishParams(
  model: PublishableModel,
  form: { name: string; visibility: string; license: string; description: string },
): JsonObject {
  const params: JsonObject = {
    digest: model.digest ?? '',
    name: form.name.trim(),
    visibility: form.visibility,
    license: form.license,
  }
  const description = form.description.trim()
  if (description) params.description = description
  if (model.family) params.family = model.family
  if (model.architecture) params.architecture = model.architecture
  if (model.quantization) params.quantization = model.quantization
  if (typeof model.context_len === 'number' && model.context_len > 0) params.context_len = model.context_len
  return params
}
