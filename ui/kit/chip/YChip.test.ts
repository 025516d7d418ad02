import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import YChip from './YChip.vue'

function keydown(element: Element, key: string): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })
  element.dispatchEvent(event)
  return event
}

describe('YChip', () => {
  it('is plain text unless selectable', () => {
    const wrapper = mount(YChip, { props: { label: 'gpu', tone: 'ok' } })
    expect(wrapper.find('button').exists()).toBe(false)
    expect(wrapper.get('.y-chip__label').text()).toBe('gpu')
    expect(wrapper.attributes('data-tone')).toBe('ok')
  })

  it('toggles its selection from the label button', async () => {
    const wrapper = mount(YChip, { props: { label: 'gpu', selectable: true, selected: true } })
    const label = wrapper.get('button.y-chip__label')
    expect(label.attributes('aria-pressed')).toBe('true')
    expect(wrapper.attributes('data-selected')).toBe('')
    await label.trigger('click')
    expect(wrapper.emitted('update:selected')).toEqual([[false]])
  })

  it('deletes from its named delete button', async () => {
    const wrapper = mount(YChip, { props: { label: 'notes.txt', deletable: true } })
    const remove = wrapper.get('button.y-chip__delete')
    expect(remove.attributes('aria-label')).toBe('Remove notes.txt')
    await remove.trigger('click')
    expect(wrapper.emitted('delete')).toHaveLength(1)
  })

  it.each(['Backspace', 'Delete'])('deletes on %s from the label button and the delete button', (key) => {
    const wrapper = mount(YChip, { props: { label: 'a', deletable: true, selectable: true } })
    expect(keydown(wrapper.get('.y-chip__label').element, key).defaultPrevented).toBe(true)
    expect(keydown(wrapper.get('.y-chip__delete').element, key).defaultPrevented).toBe(true)
    expect(wrapper.emitted('delete')).toHaveLength(2)
  })

  it('ignores Backspace on a selectable chip that is not deletable', () => {
    const wrapper = mount(YChip, { props: { label: 'a', selectable: true } })
    expect(keydown(wrapper.get('.y-chip__label').element, 'Backspace').defaultPrevented).toBe(false)
    expect(wrapper.emitted('delete')).toBeUndefined()
  })

  it('when disabled, ignores clicks (cancelling them) and keys', () => {
    const wrapper = mount(YChip, { props: { label: 'a', deletable: true, selectable: true, disabled: true } })
    expect(wrapper.attributes('data-disabled')).toBe('')
    for (const part of ['.y-chip__label', '.y-chip__delete']) {
      const element = wrapper.get(part).element
      const click = new MouseEvent('click', { bubbles: true, cancelable: true })
      element.dispatchEvent(click)
      expect(click.defaultPrevented).toBe(true)
      expect(element.getAttribute('aria-disabled')).toBe('true')
      expect(keydown(element, 'Backspace').defaultPrevented).toBe(false)
    }
    expect(wrapper.emitted('update:selected')).toBeUndefined()
    expect(wrapper.emitted('delete')).toBeUndefined()
  })
})
