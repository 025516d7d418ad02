import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'
import { useDeskMeasure } from './useDeskMeasure'

const observers: Array<() => void> = []
class FakeResizeObserver {
  constructor(private readonly report: () => void) {
    observers.push(() => this.report())
  }
  observe() {}
  disconnect() {}
}

afterEach(() => {
  observers.length = 0
  vi.unstubAllGlobals()
})

function host(size: { w: number; h: number }) {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver)
  const changed = vi.fn()
  let measure!: ReturnType<typeof useDeskMeasure>
  const Host = defineComponent(() => {
    const area = ref<HTMLElement | null>(null)
    const probe = ref<HTMLElement | null>(null)
    measure = useDeskMeasure({ area, probe, windows: () => [], frameOf: () => null, contentOf: () => undefined, changed })
    return () =>
      h('div', [
        h('span', {
          ref: (el) => {
            probe.value = el as HTMLElement | null
            if (el) (el as HTMLElement).getBoundingClientRect = () => ({ width: 268.8, height: 17.2 }) as DOMRect
          },
        }),
        h('div', {
          ref: (el) => {
            area.value = el as HTMLElement | null
            if (el) {
              Object.defineProperty(el, 'clientWidth', { get: () => size.w })
              Object.defineProperty(el, 'clientHeight', { get: () => size.h })
            }
          },
        }),
      ])
  })
  const wrapper = mount(Host)
  return { wrapper, measure, changed }
}

describe('measuring the desk', () => {
  it('reports the cell from the probe and the area size', () => {
    const { wrapper, measure, changed } = host({ w: 1280, h: 767 })
    expect(measure.screen()).toEqual({ w: 1280, h: 767, dpr: 1, cell: { w: 8, h: 18 }, chrome: null })
    expect(changed).toHaveBeenCalledOnce()
    wrapper.unmount()
  })

  it('waits for the area to get a size before saying it was laid out', async () => {
    const size = { w: 0, h: 0 }
    const { wrapper, measure, changed } = host(size)
    const done = vi.fn()
    measure.laidOut(done)
    await nextTick()
    expect(done).not.toHaveBeenCalled()
    size.w = 800
    size.h = 600
    observers[0]()
    expect(done).toHaveBeenCalledOnce()
    expect(changed).toHaveBeenCalledTimes(2)
    measure.laidOut(done)
    await nextTick()
    expect(done).toHaveBeenCalledTimes(2)
    wrapper.unmount()
  })
})
