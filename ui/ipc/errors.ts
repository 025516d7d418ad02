/** What every failing command delivers to a page. */
export interface UiError {
  code: string
  message: string
}

/** True for an object with a text `code` and a `message` (of any type). */
export function isUiError(value: unknown): value is UiError {
  return (
    typeof value === 'object' &&
    value !== null &&
    'code' in value &&
    'message' in value &&
    typeof (value as { code: unknown }).code === 'string'
  )
}

/** Gives any failure the two-field shape; a UI error record is returned as it is. */
export function toUiError(failure: unknown): UiError {
  if (isUiError(failure)) return failure
  if (failure instanceof Error) return { code: 'unknown', message: failure.message }
  return { code: 'unknown', message: textForm(failure) }
}

function textForm(value: unknown): string {
  try {
    return String(value)
  } catch {
    // An object without a prototype (or with a throwing toString) has no text form.
    return Object.prototype.toString.call(value)
  }
}
