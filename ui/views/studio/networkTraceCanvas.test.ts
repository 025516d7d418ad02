import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import NetworkTrace from './NetworkTrace.vue'

describe('the network trace canvas', () => {
  it('gives back its pixels when the page goes', () => {
    const wrapper = mount(NetworkTrace, {
      props: { feed: { runId: 'r', traces: [] } as never, info: { layers: 12 } as never },
      attachTo: document.body,
    })
    const canvas = wrapper.get('canvas').element as HTMLCanvasElement
    expect(canvas.width).toBeGreaterThan(0)
    wrapper.unmount()
    expect([canvas.width, canvas.height]).toEqual([0, 0])
  })
})
