// Saved splitter layouts are outside input: anything in local storage may be
// stale, hand-edited or written by another version. The primitive trusts what
// it reads (a record without `expandToSizes` makes it throw), so it reads
// through this guard, which answers only well-formed records and treats the
// rest as nothing saved.

export interface SplitterStorage {
  getItem(name: string): string | null
  setItem(name: string, value: string): void
}

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

function isSavedLayout(value: unknown): boolean {
  if (!isRecord(value)) return false
  if (!Array.isArray(value.layout) || !value.layout.every(isFiniteNumber)) return false
  if (!isRecord(value.expandToSizes) || !Object.values(value.expandToSizes).every(isFiniteNumber)) return false
  if (value.sizeUnits !== undefined && !isRecord(value.sizeUnits)) return false
  return true
}

/** Whether a stored text is a record of well-formed saved layouts. */
export function isSavedSplitterState(text: string): boolean {
  let parsed: unknown
  try {
    parsed = JSON.parse(text)
  } catch {
    return false
  }
  return isRecord(parsed) && Object.values(parsed).every(isSavedLayout)
}

export const guardedSplitterStorage: SplitterStorage = {
  getItem(name) {
    try {
      const text = window.localStorage.getItem(name)
      return text !== null && isSavedSplitterState(text) ? text : null
    } catch {
      return null
    }
  },
  setItem(name, value) {
    try {
      window.localStorage.setItem(name, value)
    } catch {
      // Storage full or refused: the layout is simply not kept.
    }
  },
}
