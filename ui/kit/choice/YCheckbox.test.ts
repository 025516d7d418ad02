import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import YCheckbox from './YCheckbox.vue'
import YSwitch from './YSwitch.vue'

describe('YCheckbox', () => {
  it('toggles when its label text is clicked, with the box carrying the state', async () => {
    const wrapper = mount(YCheckbox, { props: { modelValue: false }, slots: { default: 'Share logs' }, attachTo: document.body })
    await wrapper.get('.y-checkbox__label').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[true]])
    await wrapper.setProps({ modelValue: true })
    expect(wrapper.get('.y-checkbox__box').attributes()).toMatchObject({ role: 'checkbox', 'data-state': 'checked', 'aria-checked': 'true' })
    wrapper.unmount()
  })

  it('keeps its own state when uncontrolled, starting from defaultValue', async () => {
    const wrapper = mount(YCheckbox, { props: { defaultValue: true } })
    const box = wrapper.get('.y-checkbox__box')
    expect(box.attributes('data-state')).toBe('checked')
    await box.trigger('click')
    expect(box.attributes('data-state')).toBe('unchecked')
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it('shows the bar and the checked styling for "indeterminate", and checks on click', async () => {
    const wrapper = mount(YCheckbox, { props: { modelValue: 'indeterminate' } })
    const box = wrapper.get('.y-checkbox__box')
    expect(box.attributes()).toMatchObject({ 'data-state': 'indeterminate', 'aria-checked': 'mixed' })
    expect(wrapper.find('.y-checkbox__bar').exists()).toBe(true)
    expect(wrapper.find('.y-checkbox__check').exists()).toBe(false)
    await box.trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[true]])
  })

  it('does not toggle on Enter (a checkbox answers Space)', async () => {
    const wrapper = mount(YCheckbox, { props: { modelValue: false } })
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })
    wrapper.get('.y-checkbox__box').element.dispatchEvent(enter)
    expect(enter.defaultPrevented).toBe(true)
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })

  it('ignores clicks when disabled and marks the whole label', async () => {
    const wrapper = mount(YCheckbox, { props: { modelValue: false, disabled: true }, slots: { default: 'Off' } })
    expect(wrapper.attributes('data-disabled')).toBe('')
    await wrapper.get('.y-checkbox__box').trigger('click')
    await wrapper.get('.y-checkbox__label').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })
})

describe('YSwitch', () => {
  it('switches when its label text is clicked', async () => {
    const wrapper = mount(YSwitch, { props: { modelValue: false }, slots: { default: 'Lend compute' }, attachTo: document.body })
    await wrapper.get('.y-switch__label').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[true]])
    await wrapper.setProps({ modelValue: true })
    expect(wrapper.get('.y-switch__track').attributes()).toMatchObject({ role: 'switch', 'data-state': 'checked' })
    expect(wrapper.get('.y-switch__thumb').attributes('data-state')).toBe('checked')
    wrapper.unmount()
  })

  it('keeps its own state when uncontrolled', async () => {
    const wrapper = mount(YSwitch)
    await wrapper.get('.y-switch__track').trigger('click')
    expect(wrapper.get('.y-switch__track').attributes('data-state')).toBe('checked')
  })

  it('ignores clicks and Enter when disabled', async () => {
    const wrapper = mount(YSwitch, { props: { modelValue: false, disabled: true } })
    expect(wrapper.attributes('data-disabled')).toBe('')
    const track = wrapper.get('.y-switch__track')
    await track.trigger('click')
    await track.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })
})
