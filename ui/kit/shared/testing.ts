// Tests only: a matchMedia that answers the given queries as matching.
import { vi } from 'vitest'

export function stubMatchMedia(matching: readonly string[]): void {
  vi.stubGlobal('matchMedia', (query: string) => ({
    media: query,
    matches: matching.includes(query),
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
    onchange: null,
    dispatchEvent: () => true,
  }))
}
