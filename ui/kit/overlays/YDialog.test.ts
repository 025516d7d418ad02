import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import YDialog from './YDialog.vue'
import YAlertDialog from './YAlertDialog.vue'
import YSearchInput from '../fields/YSearchInput.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

function escape(target: Element = document.activeElement ?? document.body) {
  const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
  target.dispatchEvent(event)
  return event
}

const panel = () => document.querySelector<HTMLElement>('.y-dialog')

describe('YDialog', () => {
  it('Escape in a non-empty search first clears it and keeps the dialog, then closes the dialog', async () => {
    const open = ref(true)
    const query = ref('llama')
    wrapper = mount(
      defineComponent(() => () =>
        h(
          YDialog,
          { open: open.value, 'onUpdate:open': (v: boolean) => (open.value = v), title: 'Find a model' },
          () => h(YSearchInput, { modelValue: query.value, 'onUpdate:modelValue': (v: string) => (query.value = v) }),
        ),
      ),
      { attachTo: document.body },
    )
    await flushPromises()
    const input = panel()!.querySelector('input')!
    const first = escape(input)
    await flushPromises()
    expect(first.defaultPrevented).toBe(true)
    expect(query.value).toBe('')
    expect(open.value).toBe(true)

    escape(input)
    await flushPromises()
    expect(open.value).toBe(false)
  })

  it('focuses an element marked data-autofocus on open instead of the first field', async () => {
    wrapper = mount(YDialog, {
      props: { defaultOpen: true, title: 'Rename' },
      slots: { default: () => [h('input', { id: 'first' }), h('input', { id: 'marked', 'data-autofocus': '' })] },
      attachTo: document.body,
    })
    await flushPromises()
    expect(document.activeElement?.id).toBe('marked')
  })

  it('opens from its trigger and draws the title, description, size and named close button', async () => {
    const warn = vi.spyOn(console, 'warn')
    wrapper = mount(YDialog, {
      props: { title: 'Pair a device', description: 'Scan the code', size: 'lg', closeLabel: 'Dismiss' },
      slots: { trigger: () => h('button', { id: 'opener' }, 'Pair'), footer: () => h('button', 'Done') },
      attachTo: document.body,
    })
    expect(panel()).toBeNull()
    await wrapper.get('#opener').trigger('click')
    await flushPromises()
    expect(wrapper.emitted('update:open')).toEqual([[true]])
    const dialog = panel()!
    expect(dialog.getAttribute('data-size')).toBe('lg')
    expect(dialog.getAttribute('aria-modal')).toBe('true')
    expect(dialog.querySelector('h2')?.textContent).toBe('Pair a device')
    expect(document.getElementById(dialog.getAttribute('aria-describedby')!)?.textContent).toBe('Scan the code')
    expect(dialog.querySelector('.y-overlay-footer')).not.toBeNull()
    ;(dialog.querySelector('[aria-label="Dismiss"]') as HTMLElement).click()
    await flushPromises()
    expect(wrapper.emitted('update:open')).toEqual([[true], [false]])
    expect(warn).not.toHaveBeenCalled()
  })

  it('leaves out aria-describedby without a description', async () => {
    const warn = vi.spyOn(console, 'warn')
    wrapper = mount(YDialog, { props: { defaultOpen: true, title: 'Plain' }, attachTo: document.body })
    await flushPromises()
    expect(panel()!.hasAttribute('aria-describedby')).toBe(false)
    expect(warn).not.toHaveBeenCalled()
  })
})

describe('YAlertDialog', () => {
  it.each([
    ['confirm', '.y-alert-dialog__confirm'],
    ['cancel', '.y-alert-dialog__cancel'],
  ] as const)('emits %s from its button and closes', async (event, selector) => {
    wrapper = mount(YAlertDialog, {
      props: { defaultOpen: true, title: 'Remove machine?', destructive: true, confirmLabel: 'Remove' },
      attachTo: document.body,
    })
    await flushPromises()
    const dialog = document.querySelector<HTMLElement>('.y-alert-dialog')!
    expect(dialog.getAttribute('role')).toBe('alertdialog')
    expect(dialog.getAttribute('data-tone')).toBe('danger')
    expect(dialog.querySelector('.y-alert-dialog__body')).toBeNull()
    expect(dialog.querySelector('.y-alert-dialog__confirm')?.textContent?.trim()).toBe('Remove')
    ;(dialog.querySelector(selector) as HTMLElement).click()
    await flushPromises()
    expect(wrapper.emitted(event)).toHaveLength(1)
    expect(wrapper.emitted('update:open')).toEqual([[false]])
  })
})
