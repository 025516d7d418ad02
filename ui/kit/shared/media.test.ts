import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'

// A matchMedia whose answers a test can change, firing change events the way
// the browser does.
function fakeMatchMedia(initial: Record<string, boolean>) {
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

afterEach(() => {
  vi.unstubAllGlobals()
  vi.resetModules()
})

describe.each([
  ['useReducedMotion', '(prefers-reduced-motion: reduce)'],
  ['usePhoneLayout', '(max-width: 599.98px)'],
] as const)('%s', (name, query) => {
  it(`follows ${query} from mount and on every change`, async () => {
    const media = fakeMatchMedia({ [query]: true })
    vi.stubGlobal('matchMedia', media.matchMedia)
    const module = await import('./media')
    const useFlag = module[name]

    const Probe = defineComponent(() => {
      const flag = useFlag()
      return () => h('i', { 'data-on': flag.value ? '' : undefined })
    })
    const first = mount(Probe)
    const second = mount(Probe)
    expect(first.find('[data-on]').exists()).toBe(true)

    media.set(query, false)
    await nextTick()
    expect(first.find('[data-on]').exists()).toBe(false)
    expect(second.find('[data-on]').exists()).toBe(false)

    media.set(query, true)
    await nextTick()
    expect(second.find('[data-on]').exists()).toBe(true)
    first.unmount()
    second.unmount()
  })
})
