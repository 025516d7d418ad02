// Text supplied by programs and agents (names, surfaces, reasons) is shown to
// the user as the basis of a decision, so nothing in it may hide or reorder
// what is shown: invisible formatting and direction characters go, white space
// is folded, and a cut never splits a character.

// Every Unicode format character (zero-width, direction controls and isolates,
// soft hyphen, tag characters, byte-order mark), plus line and paragraph separators.
const INVISIBLE = /[\p{Cf}\u2028\u2029]/gu
// C0 and C1 controls; tab, line feed and carriage return stay for the next step.
const CONTROLS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F-\u009F]/g
const LINE_BREAKS = /[\t\n\r]+/g
const NO_BREAK_SPACES = /[\u00A0\u2007\u202F]/g
const SPACE_RUNS = / {2,}/g

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff
}

/**
 * Cleans a value for display and cuts it to at most `maxLength` UTF-16 units,
 * ending a cut text with "…". A value that is not a text gives "".
 */
export function sanitizeDisplayText(value: unknown, maxLength: number): string {
  if (typeof value !== 'string') return ''
  const text = value
    .replace(INVISIBLE, '')
    .replace(CONTROLS, '')
    .replace(LINE_BREAKS, ' ')
    .replace(NO_BREAK_SPACES, ' ')
    .replace(SPACE_RUNS, ' ')
    .trim()
  const limit = Math.floor(maxLength)
  if (!(limit >= 1)) return ''
  if (text.length <= limit) return text
  let keep = limit - 1
  if (keep > 0 && isHighSurrogate(text.charCodeAt(keep - 1))) keep -= 1
  return `${text.slice(0, keep).trimEnd()}…`
}

/**
 * Cleans a longer text that is shown with its lines (notes, message bodies,
 * previews): the invisible and control characters go as above, but line
 * breaks, tabs and spacing stay. Cut to at most `maxLength` UTF-16 units.
 */
export function sanitizeMultiline(value: unknown, maxLength: number): string {
  if (typeof value !== 'string') return ''
  const text = value.replace(/\r\n?/g, '\n').replace(INVISIBLE, '').replace(CONTROLS, '').replace(/\s+$/, '')
  if (text.length <= maxLength) return text
  let keep = Math.max(0, Math.floor(maxLength) - 1)
  if (keep > 0 && isHighSurrogate(text.charCodeAt(keep - 1))) keep -= 1
  return `${text.slice(0, keep)}…`
}

export const sanitizeReason = (value: unknown) => sanitizeDisplayText(value, 280)
export const sanitizeActorName = (value: unknown) => sanitizeDisplayText(value, 80)
export const sanitizeSurface = (value: unknown) => sanitizeDisplayText(value, 40)
