import { afterEach, describe, expect, it } from 'vitest'
import { h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import YInspector from './YInspector.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

function escapeOn(target: Element) {
  const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  return event
}

function inspector(props: Record<string, unknown> = {}, body: () => unknown = () => h('input', { id: 'note' })) {
  wrapper = mount(YInspector, { props: { title: 'tower-7', ...props }, slots: { default: body }, attachTo: document.body })
  return wrapper
}

describe('YInspector', () => {
  it('closes on Escape, but never from a text field or while a menu above it is open', async () => {
    inspector({}, () => [h('input', { id: 'note' }), h('div', { role: 'menu', 'data-state': 'closed', id: 'menu' })])
    expect(escapeOn(document.getElementById('note')!).defaultPrevented).toBe(false)
    expect(wrapper!.emitted('close')).toBeUndefined()

    document.getElementById('menu')!.setAttribute('data-state', 'open')
    escapeOn(document.body)
    expect(wrapper!.emitted('close')).toBeUndefined()

    document.getElementById('menu')!.setAttribute('data-state', 'closed')
    expect(escapeOn(document.body).defaultPrevented).toBe(true)
    expect(wrapper!.emitted('close')).toHaveLength(1)
  })

  it('leaves an Escape alone that someone else handled, or when closeOnEscape is off', async () => {
    inspector({ closeOnEscape: false })
    escapeOn(document.body)
    await wrapper!.setProps({ closeOnEscape: true })
    document.body.addEventListener('keydown', (e) => e.preventDefault(), { once: true })
    escapeOn(document.body)
    expect(wrapper!.emitted('close')).toBeUndefined()
  })

  it('is a region named by its title, focusable by script, with expand and close buttons', async () => {
    inspector({ expandable: true })
    const region = wrapper!.get('aside')
    expect(document.getElementById(region.attributes('aria-labelledby')!)?.textContent).toBe('tower-7')
    expect(region.attributes('tabindex')).toBe('-1')
    ;(wrapper!.vm as unknown as { focus(): void }).focus()
    expect(document.activeElement).toBe(region.element)

    const expand = wrapper!.get('button[aria-label="Expand"]')
    expect(expand.attributes('aria-pressed')).toBe('false')
    await expand.trigger('click')
    expect(wrapper!.emitted('update:expanded')).toEqual([[true]])
    await wrapper!.setProps({ expanded: true })
    expect(region.attributes('data-expanded')).toBe('')
    expect(wrapper!.get('button[aria-label="Restore"]').attributes('aria-pressed')).toBe('true')
    await wrapper!.get('button[aria-label="Close"]').trigger('click')
    await flushPromises()
    expect(wrapper!.emitted('close')).toHaveLength(1)
  })
})
