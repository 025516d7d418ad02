// Tests only: stand-ins for matchMedia, and what a test reads off drawn elements.
import { afterEach, beforeEach, vi } from 'vitest'

/** A matchMedia that answers the given queries as matching. */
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

/** A matchMedia whose answers a test can change, firing change events the way the browser does. */
export function fakeMatchMedia(initial: Record<string, boolean> = {}) {
  const state = { ...initial }
  const listeners = new Map<string, Set<(e: { matches: boolean }) => void>>()
  const matchMedia = (query: string) => ({
    media: query,
    get matches() {
      return state[query] ?? false
    },
    addEventListener: (_: string, fn: (e: { matches: boolean }) => void) => {
      if (!listeners.has(query)) listeners.set(query, new Set())
      listeners.get(query)!.add(fn)
    },
    removeEventListener: (_: string, fn: (e: { matches: boolean }) => void) => listeners.get(query)?.delete(fn),
    addListener: () => {},
    removeListener: () => {},
    onchange: null,
    dispatchEvent: () => true,
  })
  const set = (query: string, matches: boolean) => {
    state[query] = matches
    listeners.get(query)?.forEach((fn) => fn({ matches }))
  }
  return { matchMedia, set }
}

/**
 * Gives every test of the file a fresh fake matchMedia, and undoes stubs,
 * fake timers and spies after each test.
 */
export function useFakeMedia() {
  let media = fakeMatchMedia()
  beforeEach(() => {
    media = fakeMatchMedia()
    vi.stubGlobal('matchMedia', media.matchMedia)
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })
  return { set: (query: string, matches: boolean) => media.set(query, matches) }
}

/**
 * The inline custom properties set on an element and everything under it, as "name: value".
 * A live figure drawn through one leaves memory behind in WebKitGTK on every change.
 */
export function inlineCustomProperties(root: Element): string[] {
  const found: string[] = []
  for (const element of [root, ...root.querySelectorAll('*')]) {
    const style = (element as HTMLElement).style
    if (!style) continue
    for (let i = 0; i < style.length; i++) {
      const name = style.item(i)
      if (name.startsWith('--')) found.push(`${name}: ${style.getPropertyValue(name)}`)
    }
  }
  return found
}

/**
 * Lays out open lists as the test document does not: an element matching
 * `list` shows `height` pixels of its content, and every option is
 * `optionHeight` pixels high. Spies, undone by `vi.restoreAllMocks`.
 */
export function stubListLayout(list: string, height: number, optionHeight: number): void {
  const clientHeight = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight')!.get!
  const rect = Element.prototype.getBoundingClientRect
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.matches(list) ? height : clientHeight.call(this)
  })
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return this.getAttribute('role') === 'option' ? new DOMRect(0, 0, 200, optionHeight) : rect.call(this)
  })
}
