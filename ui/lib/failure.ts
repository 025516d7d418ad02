// What a page says about a failed command.
import { toUiError } from '@/ipc/errors'

/**
 * The failure's message, except a time-out: the bridge's words for it are a
 * developer's, so the page says it in its own sentence.
 */
export function pageFailure(failure: unknown, timedOut: string): string {
  const error = toUiError(failure)
  return error.code === 'bridge_timeout' ? timedOut : error.message
}
