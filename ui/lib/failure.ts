// What a page says about a failed command: one reading of every failure, with
// the rules a page adds as options.
import { toUiError } from '@/ipc/errors'

export interface FailureRules {
  /**
   * Said for a time-out in place of the bridge's words for it, which are a
   * developer's.
   */
  timedOut?: string
  /**
   * Said when the failure carries no message of its own (a non-empty text
   * `message`); a bare text failure then counts as none. Without it, a failure
   * without a message reads as its own text form.
   */
  fallback?: string
  /** Said for every failure, whatever it carries, where its own words would not help the reader. */
  always?: string
  /** The message as a sentence: a capital first letter, and a full stop unless it ends one already. */
  sentence?: boolean
}

// A sentence's end, which closing quotes or brackets may follow.
const SENTENCE_END = /[.!?\u2026\p{Sentence_Terminal}][\p{Pe}\p{Pf}"']*$/u

/** A message with a full stop unless it ends a sentence already; an empty one stays empty. */
export function withFullStop(message: string): string {
  const text = message.trimEnd()
  return text === '' || SENTENCE_END.test(text) ? message : `${text}.`
}

/** A message with its first letter upper-cased and a full stop unless it ends a sentence already. */
export function asSentence(message: string): string {
  return withFullStop(message.charAt(0).toUpperCase() + message.slice(1))
}

/** The non-empty text message a failure record carries, or null. */
export function messageOf(failure: unknown): string | null {
  if (typeof failure !== 'object' || failure === null) return null
  const message = (failure as { message?: unknown }).message
  return typeof message === 'string' && message !== '' ? message : null
}

/** The text a page shows for a failed command. */
export function failureText(failure: unknown, rules: FailureRules = {}): string {
  if (rules.always !== undefined) return rules.always
  if (rules.timedOut !== undefined && toUiError(failure).code === 'bridge_timeout') return rules.timedOut
  const own = messageOf(failure)
  if (own !== null) return rules.sentence ? asSentence(own) : own
  if (rules.fallback !== undefined) return rules.fallback
  if (typeof failure === 'string') return failure
  const { message } = toUiError(failure)
  return typeof message === 'string' ? message : ''
}
