import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { fakeMatchMedia } from './testing'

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
