// The reka-ui-based pickers that carry their own label.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { stubListLayout } from '../shared/testing'
import YCombobox from './YCombobox.vue'
import YNumberField from './YNumberField.vue'
import YPinInput from './YPinInput.vue'
import YTagsInput from './YTagsInput.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

describe('YNumberField', () => {
  it('steps with its buttons within the bounds and names the input by its label', async () => {
    wrapper = mount(YNumberField, { props: { modelValue: 9, max: 10, label: 'Threads' }, attachTo: document.body })
    const input = wrapper.get('input')
    const label = wrapper.get('label')
    expect(label.attributes('id')).toMatch(/^vrenk-number-field-label-\d+$/)
    expect(input.attributes('aria-labelledby')).toBe(label.attributes('id'))
    const increment = wrapper.findAll('.y-number-field__button')[1]
    await input.trigger('keydown', { key: 'ArrowUp' })
    await wrapper.setProps({ modelValue: 10 })
    expect(increment.attributes('disabled')).toBeDefined()
    await input.trigger('keydown', { key: 'ArrowUp' })
    await input.trigger('keydown', { key: 'ArrowDown' })
    const emitted = wrapper.emitted<[number]>('update:modelValue')!.map(([value]) => value)
    expect(emitted[0]).toBe(10)
    expect(Math.max(...emitted)).toBe(10)
    expect(emitted.at(-1)).toBe(9)
  })
})

describe('YCombobox', () => {
  const models = [
    { value: '', label: 'Automatic' },
    { value: 'q4', label: 'Quantised 4-bit' },
    { value: 'f16', label: 'Half precision' },
  ]

  it('shows the chosen label, filters by typing, shows the empty text and emits the empty value', async () => {
    wrapper = mount(YCombobox, { props: { modelValue: 'q4', items: models, label: 'Format' }, attachTo: document.body })
    await flushPromises()
    const input = wrapper.get('input')
    expect((input.element as HTMLInputElement).value).toBe('Quantised 4-bit')

    await input.setValue('half')
    await flushPromises()
    const rows = () => [...document.querySelectorAll<HTMLElement>('.y-combobox__item')].filter((r) => r.style.display !== 'none')
    expect(rows().map((r) => r.textContent?.trim())).toEqual(['Half precision'])

    await input.setValue('zzz')
    await flushPromises()
    expect(document.querySelector('.y-combobox__empty')?.textContent).toBe('No matches')

    await input.setValue('auto')
    await flushPromises()
    rows()[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }))
    rows()[0].click()
    await flushPromises()
    expect(wrapper.emitted('update:modelValue')?.[0]).toEqual([''])
  })

  describe('paged by the height its list shows', () => {
    // 10 options shown at a time.
    beforeAll(() => stubListLayout('.y-combobox__viewport', 240, 24))
    afterAll(() => vi.restoreAllMocks())
    const many = Array.from({ length: 100 }, (_, index) => ({
      value: `m${index}`,
      label: `model-${String(index).padStart(3, '0')}`,
      ...(index === 0 || index === 70 || index === 99 ? { disabled: true } : {}),
    }))
    const highlighted = () => document.querySelector('.y-combobox__item[data-highlighted]')?.textContent?.trim() ?? null

    it.each([
      { keys: ['PageDown'], to: 60, why: 'down by the options shown' },
      { keys: ['PageDown', 'PageUp'], to: 50, why: 'back up by as many' },
      { keys: ['PageDown', 'PageDown'], to: 71, why: 'a disabled option is passed over onwards' },
      { keys: Array(5).fill('PageDown'), to: 98, why: 'down stops at the last option that can be chosen' },
      { keys: ['Home', 'PageUp'], to: 1, why: 'up stops at the first option that can be chosen' },
      { keys: ['Home', 'PageDown'], to: 11, why: 'down from the first option' },
    ])('keys $keys in the input move the highlight to option $to: $why', async ({ keys, to }) => {
      wrapper = mount(YCombobox, { props: { modelValue: 'm50', items: many, label: 'Model' }, attachTo: document.body })
      await flushPromises()
      const input = wrapper.get('input')
      await input.trigger('keydown', { key: 'ArrowDown' })
      await flushPromises()
      expect(highlighted()).toBe('model-050')
      for (const key of keys) {
        await input.trigger('keydown', { key })
        await flushPromises()
      }
      expect(highlighted()).toBe(many[to].label)
      expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    })

    it('pages over the options that typing leaves', async () => {
      wrapper = mount(YCombobox, { props: { modelValue: 'm50', items: many, label: 'Model' }, attachTo: document.body })
      await flushPromises()
      const input = wrapper.get('input')
      await input.setValue('model-09')
      await flushPromises()
      expect(highlighted()).toBe('model-090')
      await input.trigger('keydown', { key: 'PageDown' })
      await flushPromises()
      expect(highlighted()).toBe('model-098')
    })
  })
})

describe('YPinInput', () => {
  it('emits complete with the full value and marks the cells', async () => {
    wrapper = mount(YPinInput, { props: { length: 3, label: 'Code' }, attachTo: document.body })
    const cells = wrapper.findAll('.y-pin-input__cell')
    expect(cells).toHaveLength(3)
    expect(cells[0].attributes('aria-label')).toBe('Code digit 1 of 3')
    for (const [index, digit] of ['4', '2', '7'].entries()) {
      await cells[index].setValue(digit)
    }
    await nextTick()
    expect(wrapper.emitted('complete')).toEqual([[['4', '2', '7']]])
    expect(wrapper.attributes('data-complete')).toBe('')
  })
})

describe('YTagsInput', () => {
  async function type(text: string) {
    const input = wrapper!.get('input')
    await input.setValue(text)
    await input.trigger('keydown', { key: 'Enter' })
  }

  it('adds tags on Enter, refuses a repeat, hides the placeholder and names each delete button', async () => {
    wrapper = mount(YTagsInput, { props: { modelValue: [], placeholder: 'Add a tag', label: 'Tags' }, attachTo: document.body })
    expect(wrapper.get('input').attributes('placeholder')).toBe('Add a tag')
    await type('gpu')
    expect(wrapper.emitted('update:modelValue')).toEqual([[['gpu']]])
    await wrapper.setProps({ modelValue: ['gpu'] })
    expect(wrapper.get('input').attributes('placeholder')).toBeUndefined()
    await type('gpu')
    expect(wrapper.emitted('update:modelValue')).toHaveLength(1)

    await wrapper.get('button[aria-label="Remove gpu"]').trigger('click')
    expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual([[]])
  })
})
