import { afterEach, describe, expect, it, vi } from 'vitest'
import { h, nextTick } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import YToggleGroup from './YToggleGroup.vue'
import YToggleGroupItem from './YToggleGroupItem.vue'
import YToggle from './YToggle.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  vi.restoreAllMocks()
})

function group(props: Record<string, unknown>, disabledValue?: string) {
  wrapper = mount(YToggleGroup, {
    props: { label: 'View', ...props },
    slots: {
      default: () =>
        ['list', 'grid', 'tree'].map((value) =>
          h(YToggleGroupItem, { value, disabled: value === disabledValue }, () => value),
        ),
    },
    attachTo: document.body,
  })
  return wrapper
}

function items() {
  return wrapper!.findAll('.y-toggle-group-item')
}

async function focus(index: number) {
  ;(items()[index].element as HTMLElement).focus()
  await nextTick()
}

async function press(key: string) {
  document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
  await nextTick()
  await nextTick()
}

describe('YToggleGroup', () => {
  it('selects one value in a single group and hands its orientation to the items', async () => {
    group({ modelValue: 'list' })
    expect(items().map((i) => i.attributes('data-state'))).toEqual(['on', 'off', 'off'])
    expect(items().map((i) => i.attributes('data-orientation'))).toEqual(['horizontal', 'horizontal', 'horizontal'])
    await items()[1].trigger('click')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['grid']])
  })

  it('moves focus with the arrow keys in a single group, one item in the tab order, wrapping', async () => {
    group({ defaultValue: 'list' })
    await focus(0)
    expect(items().map((i) => i.attributes('tabindex'))).toEqual(['0', '-1', '-1'])
    await press('ArrowLeft')
    expect(document.activeElement).toBe(items()[2].element)
    await press('ArrowRight')
    expect(document.activeElement).toBe(items()[0].element)
  })

  it('skips a disabled item with the arrow keys and ignores clicks on it', async () => {
    group({ defaultValue: 'list' }, 'grid')
    await focus(0)
    await press('ArrowRight')
    expect(document.activeElement).toBe(items()[2].element)
    await items()[1].trigger('click')
    expect(wrapper!.emitted('update:modelValue')).toBeUndefined()
  })

  it('has no roving focus in a multiple group: every item is in the tab order and arrows do nothing', async () => {
    group({ type: 'multiple', modelValue: ['list'] })
    expect(items().every((i) => i.attributes('tabindex') !== '-1')).toBe(true)
    await focus(0)
    await press('ArrowRight')
    expect(document.activeElement).toBe(items()[0].element)
    await items()[2].trigger('click')
    expect(wrapper!.emitted('update:modelValue')).toEqual([[['list', 'tree']]])
  })

  it('uses roving focus in a multiple group when asked', async () => {
    group({ type: 'multiple', rovingFocus: true })
    await focus(0)
    await press('ArrowRight')
    expect(document.activeElement).toBe(items()[1].element)
  })

  it('ignores every item when the group is disabled', async () => {
    group({ modelValue: 'list', disabled: true })
    for (const item of items()) await item.trigger('click')
    expect(wrapper!.emitted('update:modelValue')).toBeUndefined()
  })
})

describe('YToggleGroupItem', () => {
  it('warns outside a YToggleGroup', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    wrapper = mount(YToggleGroupItem, { props: { value: 'x' }, slots: { default: 'X' } })
    expect(wrapper.text()).toBe('X')
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[YToggleGroupItem\] must be used inside YToggleGroup/)
  })
})

describe('YToggle', () => {
  it('presses and releases, stating on/off, keeping its own state when uncontrolled', async () => {
    wrapper = mount(YToggle, { props: { label: 'Follow' } })
    const toggle = wrapper.get('.y-toggle')
    expect(toggle.attributes()).toMatchObject({ 'aria-label': 'Follow', 'aria-pressed': 'false', 'data-state': 'off' })
    await toggle.trigger('click')
    expect(toggle.attributes()).toMatchObject({ 'aria-pressed': 'true', 'data-state': 'on' })
    expect(wrapper.emitted('update:modelValue')).toEqual([[true]])
  })

  it('ignores clicks when disabled', async () => {
    wrapper = mount(YToggle, { props: { modelValue: false, disabled: true } })
    const toggle = wrapper.get('.y-toggle')
    await toggle.trigger('click')
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    expect(toggle.attributes('data-disabled')).toBe('')
  })
})
