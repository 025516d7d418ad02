// Checks and words that the secrets, keeper and vault panels share. A secret's
// value only passes through these functions: none of them keeps it.
import { failureText, messageOf } from '@/lib/failure'

/** The most a secret can hold, in UTF-8 bytes. */
export const SECRET_LIMIT_BYTES = 65_536

const SECRET_NAME = /^[a-z0-9][a-z0-9._-]{0,63}$/

/** A secret's or a key's name: 1 to 64 lower-case letters, digits, '.', '_' or '-', not starting with a mark. */
export function isSecretName(text: string): boolean {
  return SECRET_NAME.test(text)
}

/** The text's UTF-8 bytes in standard base64. */
export function base64Utf8(text: string): string {
  const bytes = new TextEncoder().encode(text)
  let binary = ''
  const chunk = 0x8000
  for (let at = 0; at < bytes.length; at += chunk) {
    binary += String.fromCharCode(...bytes.subarray(at, at + chunk))
  }
  bytes.fill(0)
  return btoa(binary)
}

/** The error's message as a sentence, or the fallback when it carries none. */
export function errorSentence(error: unknown, fallback: string): string {
  return failureText(error, { fallback, sentence: true })
}

/**
 * The service's own sentence for a failed action, or the page's when it gave
 * none or when the bridge gave up waiting (its words for that are a developer's).
 */
export function actionSentence(error: unknown, fallback: string): string {
  return failureText(error, { timedOut: fallback, fallback, sentence: true })
}

/**
 * True when a failure's text repeats the value that was being kept (as typed
 * or as sent), so that the page shows its own words rather than the value.
 * Very short values are too likely to appear by chance to be looked for.
 */
export function echoesSecret(error: unknown, value: string, valueB64: string): boolean {
  const message = messageOf(error)
  if (message === null) return false
  return (value.length >= 4 && message.includes(value)) || (valueB64.length >= 4 && message.includes(valueB64))
}

/** One item alone, "a and b", or "a, b, and c". */
export function joinedList(items: readonly string[]): string {
  if (items.length <= 1) return items[0] ?? ''
  if (items.length === 2) return `${items[0]} and ${items[1]}`
  return `${items.slice(0, -1).join(', ')}, and ${items[items.length - 1]}`
}

/** The last word of a program id: "local brackwel" reads as brackwel. */
export function shortProgram(id: string): string {
  const words = id.trim().split(/\s+/)
  return words[words.length - 1] ?? ''
}

/** "n unit" with an "s" unless n is 1. */
export function counted(n: number, unit: string): string {
  return `${n} ${unit}${n === 1 ? '' : 's'}`
}

// Outside input: a list member that is not an object is dropped, a field of the
// wrong type reads as absent.
export type Loose = Record<string, unknown>

export function objectOr(value: unknown): Loose | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Loose) : null
}

export function listOf(value: unknown): Loose[] {
  return Array.isArray(value) ? value.map(objectOr).filter((entry): entry is Loose => entry !== null) : []
}

export function textOf(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback
}

export function textsOf(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : []
}

export function numberOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}
