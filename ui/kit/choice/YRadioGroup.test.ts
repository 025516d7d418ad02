import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { h, nextTick } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import YRadioGroup from './YRadioGroup.vue'
import YRadio from './YRadio.vue'

const ITEMS = [
  { value: 'cpu', label: 'CPU' },
  { value: 'gpu', label: 'GPU', description: 'Faster, louder' },
  { value: 'npu', label: 'NPU' },
]

let wrapper: VueWrapper | undefined
beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  vi.useRealTimers()
  vi.restoreAllMocks()
})

function radios() {
  return wrapper!.findAll('[role="radio"]')
}

async function focus(index: number) {
  ;(radios()[index].element as HTMLElement).focus()
  await nextTick()
}

/** Presses an arrow key on the focused radio the way a keyboard does. */
async function press(key: string) {
  const target = document.activeElement as HTMLElement
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
  await nextTick()
  await nextTick()
  vi.runAllTimers() // the radio checks itself once focus has moved
  await nextTick()
  target.ownerDocument.dispatchEvent(new KeyboardEvent('keyup', { key, bubbles: true }))
}

describe('YRadioGroup', () => {
  it('draws one radio per item, with label and description', () => {
    wrapper = mount(YRadioGroup, { props: { items: ITEMS, label: 'Engine' } })
    expect(wrapper.attributes()).toMatchObject({ role: 'radiogroup', 'aria-label': 'Engine', 'data-orientation': 'vertical' })
    expect(radios()).toHaveLength(3)
    expect(wrapper.findAll('.y-radio__label').map((l) => l.text())).toEqual(['CPU', 'GPU', 'NPU'])
    expect(wrapper.get('.y-radio__description').text()).toBe('Faster, louder')
  })

  it('selects on click', async () => {
    wrapper = mount(YRadioGroup, { props: { items: ITEMS, modelValue: 'cpu' } })
    await radios()[1].trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['gpu']])
  })

  it('moves and selects with the arrow keys, wrapping at the ends', async () => {
    wrapper = mount(YRadioGroup, { props: { items: ITEMS, defaultValue: 'npu' }, attachTo: document.body })
    await focus(2)
    await press('ArrowDown')
    expect(document.activeElement).toBe(radios()[0].element)
    await press('ArrowDown')
    expect(document.activeElement).toBe(radios()[1].element)
    expect(wrapper.emitted('update:modelValue')).toEqual([['cpu'], ['gpu']])
    expect(radios()[1].attributes('data-state')).toBe('checked')
  })

  it('stops at the ends when loop is off', async () => {
    wrapper = mount(YRadioGroup, { props: { items: ITEMS, defaultValue: 'npu', loop: false }, attachTo: document.body })
    await focus(2)
    await press('ArrowDown')
    expect(document.activeElement).toBe(radios()[2].element)
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })

  it('skips a disabled item with the arrow keys', async () => {
    const items = ITEMS.map((item) => (item.value === 'gpu' ? { ...item, disabled: true } : item))
    wrapper = mount(YRadioGroup, { props: { items, defaultValue: 'cpu' }, attachTo: document.body })
    await focus(0)
    await press('ArrowDown')
    expect(document.activeElement).toBe(radios()[2].element)
    expect(wrapper.emitted('update:modelValue')).toEqual([['npu']])
  })

  it('disables every radio drawn from items when the group is disabled, whatever the items say', async () => {
    const items = ITEMS.map((item) => ({ ...item, disabled: false }))
    wrapper = mount(YRadioGroup, { props: { items, disabled: true, modelValue: 'cpu' } })
    for (const radio of radios()) expect(radio.attributes('data-disabled')).toBe('')
    expect(wrapper.findAll('.y-radio[data-disabled]')).toHaveLength(3)
    await radios()[2].trigger('click')
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })

  it('takes YRadio children in its default slot', async () => {
    wrapper = mount(YRadioGroup, {
      props: { modelValue: 'b', orientation: 'horizontal' },
      slots: { default: () => [h(YRadio, { value: 'a' }, () => 'A'), h(YRadio, { value: 'b' }, () => 'B')] },
    })
    expect(radios().map((r) => r.attributes('data-state'))).toEqual(['unchecked', 'checked'])
    await wrapper.findAll('.y-radio__label')[0].trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['a']])
  })
})

describe('YRadio', () => {
  it('warns outside a YRadioGroup and still shows its label', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    wrapper = mount(YRadio, { props: { value: 'x' }, slots: { default: 'Alone' } })
    expect(wrapper.text()).toBe('Alone')
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[YRadio\] must be used inside YRadioGroup/)
  })
})
