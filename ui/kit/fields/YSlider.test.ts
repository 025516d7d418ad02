import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import YSlider from './YSlider.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
})

function slider(props: Record<string, unknown>) {
  wrapper = mount(YSlider, { props, attachTo: document.body })
  return wrapper
}

const thumbs = () => wrapper!.findAll('[role="slider"]')

async function press(index: number, key: string) {
  await thumbs()[index].trigger('keydown', { key })
  await nextTick()
}

describe('YSlider', () => {
  it.each([
    ['a number', 40, 41],
    ['a list', [20, 80], [21, 80]],
  ])('given %s emits in the same shape', async (_, modelValue, expected) => {
    slider({ modelValue, label: 'Share' })
    await press(0, 'ArrowRight')
    expect(wrapper!.emitted('update:modelValue')).toEqual([[expected]])
  })

  it('shows one thumb at min with no value and still moves', async () => {
    slider({ min: 10, label: 'Cap' })
    await nextTick()
    expect(thumbs()).toHaveLength(1)
    expect(thumbs()[0].attributes('aria-valuenow')).toBe('10')
    await press(0, 'ArrowRight')
    expect(thumbs()[0].attributes('aria-valuenow')).toBe('11')
    expect(wrapper!.emitted('update:modelValue')).toEqual([[11]])
  })

  it.each([
    ['one text, one thumb', 'Memory', 30, ['Memory']],
    ['one text, two thumbs', 'Price', [20, 80], ['Price — minimum', 'Price — maximum']],
    ['one text per thumb', ['Low', 'High'], [20, 80], ['Low', 'High']],
  ])('names its thumbs: %s', (_, label, modelValue, names) => {
    slider({ modelValue, label })
    expect(thumbs().map((t) => t.attributes('aria-label'))).toEqual(names)
  })

  // WebKitGTK keeps memory behind every element that ever carried an inline
  // custom property: a card that draws its sliders anew on each update grew without end.
  it.each(['horizontal', 'vertical'])('draws no inline custom property, %s', async (orientation) => {
    slider({ modelValue: [20, 80], orientation, label: 'Share' })
    await nextTick()
    const inline = wrapper!.findAll('[style]').map((element) => element.attributes('style') ?? '')
    expect(inline.length).toBeGreaterThan(0)
    expect(inline.filter((style) => /(^|;)\s*--/.test(style))).toEqual([])
  })

  it('shows the formatted value above a thumb only while it has focus', async () => {
    slider({ modelValue: 64, formatValue: (v: number) => `${v} GB` })
    const thumb = thumbs()[0]
    await thumb.trigger('focus')
    expect(wrapper!.get('.y-slider__readout').text()).toBe('64 GB')
    await thumb.trigger('blur')
    expect(wrapper!.find('.y-slider__readout').exists()).toBe(false)
  })

  it('places ticks along the track and shows formatted bounds', () => {
    slider({ modelValue: 0, min: 0, max: 200, ticks: [0, 50, 200], showBounds: true, formatValue: (v: number) => `${v}%` })
    const ticks = wrapper!.findAll('.y-slider__tick').map((t) => (t.element as HTMLElement).style.insetInlineStart)
    expect(ticks).toEqual(['0%', '25%', '100%'])
    expect(wrapper!.findAll('.y-slider__bound').map((b) => b.text())).toEqual(['0%', '200%'])
  })
})
