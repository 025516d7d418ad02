import { describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import YComposer from './YComposer.vue'

function mountComposer(props: Record<string, unknown> = {}) {
  return mount(YComposer, { props: { label: 'Message', ...props } as never, attachTo: document.body })
}

const fieldOf = (wrapper: VueWrapper) => wrapper.get('textarea').element as HTMLTextAreaElement

/** Types a text as a user would: the value, the caret at its end (or at `caret`), an input event. */
async function type(wrapper: VueWrapper, text: string, caret = text.length) {
  const field = fieldOf(wrapper)
  field.value = text
  field.setSelectionRange(caret, caret)
  await wrapper.get('textarea').trigger('input')
  await wrapper.get('textarea').trigger('keyup')
}

/** Presses a key on the field; tells whether its default was cancelled. */
function press(wrapper: VueWrapper, key: string, held: KeyboardEventInit = {}): boolean {
  const event = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true, ...held })
  fieldOf(wrapper).dispatchEvent(event)
  return event.defaultPrevented
}

describe('YComposer keys', () => {
  it('sends on Enter, breaks the line on Shift+Enter, sends on Control+Enter even with enterSends off', async () => {
    const wrapper = mountComposer({ modelValue: 'hello' })
    expect(press(wrapper, 'Enter', { shiftKey: true })).toBe(false)
    expect(wrapper.emitted('send')).toBeUndefined()
    expect(press(wrapper, 'Enter')).toBe(true)
    expect(wrapper.emitted('send')).toEqual([['hello']])

    await wrapper.setProps({ enterSends: false })
    expect(press(wrapper, 'Enter')).toBe(false)
    expect(press(wrapper, 'Enter', { ctrlKey: true })).toBe(true)
    expect(wrapper.emitted('send')).toHaveLength(2)
    // The caller clears the text, not the composer.
    expect(fieldOf(wrapper).value).toBe('hello')
  })

  it('while busy: Enter neither sends nor stops; Escape stops; the button is Stop', async () => {
    const wrapper = mountComposer({ modelValue: 'hello', busy: true })
    expect(press(wrapper, 'Enter')).toBe(true)
    expect(wrapper.emitted('send')).toBeUndefined()
    expect(wrapper.emitted('stop')).toBeUndefined()
    expect(press(wrapper, 'Escape')).toBe(true)
    expect(wrapper.emitted('stop')).toHaveLength(1)
    const primary = wrapper.get('.y-composer__primary')
    expect(primary.attributes()).toMatchObject({ 'aria-label': 'Stop', 'data-mode': 'stop' })
    await primary.trigger('click')
    expect(wrapper.emitted('stop')).toHaveLength(2)
  })

  it('keeps the send button disabled until there is something to send', async () => {
    const wrapper = mountComposer()
    const send = wrapper.get('.y-composer__primary')
    expect(send.attributes('aria-disabled')).toBe('true')
    await send.trigger('click')
    expect(wrapper.emitted('send')).toBeUndefined()
    await type(wrapper, 'hi')
    expect(send.attributes('aria-disabled')).toBeUndefined()
    await send.trigger('click')
    expect(wrapper.emitted('send')).toEqual([['hi']])
  })

  it('recalls sent texts from the first line only, and Escape brings the draft back', async () => {
    const wrapper = mountComposer()
    for (const text of ['first', 'second']) {
      await type(wrapper, text)
      press(wrapper, 'Enter')
    }
    await type(wrapper, 'line one\nline two')
    // Caret on the second line: the arrow moves the caret.
    expect(press(wrapper, 'ArrowUp')).toBe(false)
    fieldOf(wrapper).setSelectionRange(3, 3)
    expect(press(wrapper, 'ArrowUp')).toBe(true)
    expect(fieldOf(wrapper).value).toBe('second')
    expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual(['second'])
    fieldOf(wrapper).setSelectionRange(0, 0)
    press(wrapper, 'ArrowUp')
    expect(fieldOf(wrapper).value).toBe('first')
    press(wrapper, 'ArrowDown')
    expect(fieldOf(wrapper).value).toBe('second')
    press(wrapper, 'Escape')
    expect(fieldOf(wrapper).value).toBe('line one\nline two')
    expect(wrapper.emitted('stop')).toBeUndefined()
  })
})

describe('YComposer triggers', () => {
  it('opens "/" only at the start of the text and closes when the word ends', async () => {
    const wrapper = mountComposer()
    await type(wrapper, '/dep')
    await type(wrapper, '/deploy')
    expect(wrapper.emitted('trigger')).toEqual([
      ['/', 'dep'],
      ['/', 'deploy'],
    ])
    await type(wrapper, '/deploy ')
    expect(wrapper.emitted('trigger-close')).toHaveLength(1)

    await type(wrapper, 'please /deploy')
    expect(wrapper.emitted('trigger')).toHaveLength(2)
  })

  it('completes the open word, and Escape closes a trigger without touching the text', async () => {
    const wrapper = mountComposer()
    await type(wrapper, 'ask @al about it', 7)
    expect(wrapper.emitted('trigger')).toEqual([['@', 'al']])
    const composer = wrapper.vm as unknown as { completeTrigger(text: string): boolean }
    expect(composer.completeTrigger('@alice')).toBe(true)
    expect(fieldOf(wrapper).value).toBe('ask @alice  about it')
    expect(fieldOf(wrapper).selectionStart).toBe(11)
    expect(composer.completeTrigger('@bob')).toBe(false)

    await type(wrapper, 'hi @bo')
    expect(press(wrapper, 'Escape')).toBe(true)
    expect(wrapper.emitted('trigger-close')).toHaveLength(2)
    expect(fieldOf(wrapper).value).toBe('hi @bo')
  })
})

describe('YComposer attachments', () => {
  function pick(wrapper: VueWrapper, files: File[]) {
    const input = wrapper.get('input[type="file"]')
    Object.defineProperty(input.element, 'files', { configurable: true, value: files })
    return input.trigger('change')
  }

  it('rejects a 3 MB file against a 1 MB limit and explains it; takes the others', async () => {
    const wrapper = mountComposer({ attachments: true, maxFileSize: 1048576 })
    const big = new File([new Uint8Array(3 * 1048576)], 'big.bin')
    const small = new File(['hello'], 'notes.txt', { type: 'text/plain' })
    await pick(wrapper, [big, small])

    expect(wrapper.emitted('rejected')).toEqual([[[{ file: big, reason: 'size' }]]])
    expect(wrapper.get('.y-composer__rejection').text()).toBe('big.bin is too big (3.0 MB, limit 1.0 MB).')
    expect(wrapper.emitted('update:files')).toEqual([[[small]]])
    expect(wrapper.get('.y-chip').text()).toContain('notes.txt')

    await wrapper.get('[aria-label="Remove notes.txt"]').trigger('click')
    expect(wrapper.emitted('update:files')!.at(-1)).toEqual([[]])
    await pick(wrapper, [small])
    expect(wrapper.find('.y-composer__rejection').exists()).toBe(false)
  })

  it('takes nothing in while disabled, and explains why it is disabled', async () => {
    const wrapper = mountComposer({ attachments: true, disabled: true, disabledReason: 'Service is stopped' })
    await pick(wrapper, [new File(['x'], 'a.txt')])
    expect(wrapper.emitted('update:files')).toBeUndefined()
    const field = wrapper.get('textarea')
    expect(field.attributes('readonly')).toBeDefined()
    expect(field.attributes('aria-disabled')).toBe('true')
    expect(wrapper.get(`#${field.attributes('aria-describedby')}`).text()).toBe('Service is stopped')
  })
})

describe('YComposer approval and suggestions', () => {
  it('announces a new approval and answers it', async () => {
    const wrapper = mountComposer({ approval: { id: 'a1', title: 'Read ~/Documents' } })
    expect(wrapper.get('[role="status"]').text()).toBe('Needs your OK: Read ~/Documents')
    const [deny, allow] = wrapper.findAll('.y-composer__approval button')
    expect([deny.text(), allow.text()]).toEqual(['Not now', 'Allow'])
    await allow.trigger('click')
    await deny.trigger('click')
    expect(wrapper.emitted('approve')).toEqual([['a1']])
    expect(wrapper.emitted('deny')).toEqual([['a1']])
  })

  it('offers suggestions unless disabled', async () => {
    const wrapper = mountComposer({ suggestions: ['Summarise'] })
    await wrapper.get('[role="group"] button').trigger('click')
    expect(wrapper.emitted('suggestion')).toEqual([['Summarise']])
    await wrapper.setProps({ disabled: true })
    await wrapper.get('[role="group"] button').trigger('click')
    expect(wrapper.emitted('suggestion')).toHaveLength(1)
  })
})
