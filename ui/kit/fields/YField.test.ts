import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import YField from './YField.vue'
import YInput from './YInput.vue'
import YSearchInput from './YSearchInput.vue'
import YTextarea from './YTextarea.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
})

describe('YField', () => {
  it('hands its id to the control and points it at the error message while there is one', async () => {
    const error = ref<string | undefined>('Name is taken')
    wrapper = mount(
      defineComponent(() => () =>
        h(YField, { label: 'Name', hint: 'Shown to peers', error: error.value, required: true }, () =>
          h(YInput, { id: 'own-id', modelValue: 'kel' }),
        ),
      ),
    )
    const input = wrapper.get('input')
    const label = wrapper.get('label')
    const message = wrapper.get('.y-field__message')
    expect(input.attributes('id')).toMatch(/^y-field-\d+$/)
    expect(label.attributes('for')).toBe(input.attributes('id'))
    expect(label.get('.y-field__required').attributes('aria-hidden')).toBe('true')
    // With both a hint and an error, only the error shows.
    expect(message.text()).toBe('Name is taken')
    expect(message.attributes()).toMatchObject({ role: 'alert', id: `${input.attributes('id')}-message` })
    expect(input.attributes()).toMatchObject({
      'aria-invalid': 'true',
      'aria-required': 'true',
      'aria-describedby': message.attributes('id'),
    })
    expect(wrapper.get('.y-field').attributes('data-invalid')).toBe('')

    error.value = undefined
    await nextTick()
    // The hint is back: still described by the message, but no longer invalid.
    expect(wrapper.get('.y-field__message').text()).toBe('Shown to peers')
    expect(wrapper.get('.y-field__message').attributes('role')).toBeUndefined()
    expect(wrapper.get('input').attributes('aria-invalid')).toBeUndefined()
  })

  it('drops aria-describedby when the error goes and there is no hint', async () => {
    const error = ref<string | undefined>('Required')
    wrapper = mount(defineComponent(() => () => h(YField, { label: 'Key', error: error.value }, () => h(YTextarea))))
    expect(wrapper.get('textarea').attributes('aria-describedby')).toMatch(/^y-field-\d+-message$/)
    error.value = undefined
    await nextTick()
    expect(wrapper.find('.y-field__message').exists()).toBe(false)
    expect(wrapper.get('textarea').attributes('aria-describedby')).toBeUndefined()
    expect(wrapper.get('textarea').attributes('aria-invalid')).toBeUndefined()
  })

  it('disables the control inside a disabled field', () => {
    wrapper = mount(YField, { props: { disabled: true }, slots: { default: () => h(YSearchInput, { modelValue: 'x' }) } })
    expect(wrapper.get('input').attributes('disabled')).toBeDefined()
    // A disabled search offers no clear button.
    expect(wrapper.find('.y-search-input__clear').exists()).toBe(false)
  })
})

describe('YInput', () => {
  it('uses its own id outside a field and passes non-prop attributes to the input', async () => {
    wrapper = mount(YInput, { props: { id: 'host-name', modelValue: '' }, attrs: { placeholder: 'host', maxlength: '12', class: 'wide' } })
    const input = wrapper.get('input')
    expect(input.attributes()).toMatchObject({ id: 'host-name', placeholder: 'host', maxlength: '12' })
    expect(wrapper.classes()).toContain('wide')
    expect(input.attributes('aria-describedby')).toBeUndefined()
    await input.setValue('kelmar')
    expect(wrapper.emitted('update:modelValue')).toEqual([['kelmar']])
  })

  it('generates a y-input id when given none', () => {
    wrapper = mount(YInput)
    expect(wrapper.get('input').attributes('id')).toMatch(/^y-input-\d+$/)
  })
})

describe('YSearchInput', () => {
  it('clears with its button and puts focus back into the input', async () => {
    wrapper = mount(YSearchInput, { props: { modelValue: 'gpu' }, attachTo: document.body })
    await wrapper.get('button[aria-label="Clear search"]').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['']])
    expect(document.activeElement).toBe(wrapper.get('input').element)
  })

  it('shows a spinner and aria-busy while loading', () => {
    wrapper = mount(YSearchInput, { props: { loading: true } })
    expect(wrapper.attributes('aria-busy')).toBe('true')
    expect(wrapper.find('.y-spinner').exists()).toBe(true)
    expect(wrapper.find('.y-search-input__clear').exists()).toBe(false)
  })
})

describe('YTextarea', () => {
  it('grows to its content when autoGrow is on', async () => {
    wrapper = mount(YTextarea, { props: { autoGrow: true, modelValue: 'a' } })
    const area = wrapper.get('textarea').element as HTMLTextAreaElement
    Object.defineProperty(area, 'scrollHeight', { configurable: true, get: () => 96 })
    await wrapper.get('textarea').setValue('a\nb\nc\nd')
    expect(area.style.height).toBe('96px')
    expect(wrapper.get('textarea').attributes('data-autogrow')).toBe('')
  })
})
