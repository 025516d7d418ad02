import { afterEach, describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import { mount } from '@vue/test-utils'
import YButton from './YButton.vue'
import YIconButton from './YIconButton.vue'
import YButtonGroup from './YButtonGroup.vue'

afterEach(() => vi.restoreAllMocks())

function quietWarnings() {
  return vi.spyOn(console, 'warn').mockImplementation(() => {})
}

/** Clicks like a user and reports whether the default action was cancelled. */
function click(element: Element): MouseEvent {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true })
  element.dispatchEvent(event)
  return event
}

describe('YButton', () => {
  it('emits click with the event and renders a plain button by default', () => {
    const wrapper = mount(YButton, { slots: { default: 'Save' } })
    expect(wrapper.element.tagName).toBe('BUTTON')
    expect(wrapper.attributes()).toMatchObject({
      type: 'button',
      'data-variant': 'outline',
      'data-tone': 'accent',
      'data-size': 'md',
    })
    const event = click(wrapper.element)
    expect(wrapper.emitted('click')).toEqual([[event]])
  })

  it('renders an anchor for a safe target, and a button while disabled', async () => {
    const wrapper = mount(YButton, { props: { to: '#/library', disabled: true }, slots: { default: 'Open' } })
    expect(wrapper.element.tagName).toBe('BUTTON')
    expect(wrapper.attributes('href')).toBeUndefined()
    await wrapper.setProps({ disabled: false })
    expect(wrapper.element.tagName).toBe('A')
    expect(wrapper.attributes('href')).toBe('#/library')
    expect(wrapper.attributes('type')).toBeUndefined()
  })

  it.each(['javascript:alert(1)', 'data:text/html,x', '//evil.example', 'http://plain.example'])(
    'renders no link for %j and warns once, naming itself',
    (href) => {
      const warn = quietWarnings()
      const wrapper = mount(YButton, { props: { href }, slots: { default: 'Go' } })
      expect(wrapper.element.tagName).toBe('BUTTON')
      expect(wrapper.find('[href]').exists()).toBe(false)
      expect(warn).toHaveBeenCalledTimes(1)
      expect(String(warn.mock.calls[0][0])).toMatch(/^\[YButton\] /)
    },
  )

  it('ignores clicks while disabled, cancelling the default action, yet stays focusable', () => {
    const wrapper = mount(YButton, { props: { disabled: true, type: 'submit' }, slots: { default: 'Send' } })
    expect(wrapper.attributes('aria-disabled')).toBe('true')
    expect(wrapper.attributes('disabled')).toBeUndefined()
    expect(click(wrapper.element).defaultPrevented).toBe(true)
    expect(wrapper.emitted('click')).toBeUndefined()
  })

  it('keeps a submit button from submitting its form while disabled', () => {
    const submitted = vi.fn((e: Event) => e.preventDefault())
    const wrapper = mount(
      { render: () => h('form', { onSubmit: submitted }, [h(YButton, { type: 'submit', disabled: true }, () => 'Send')]) },
      { attachTo: document.body },
    )
    click(wrapper.get('button').element)
    expect(submitted).not.toHaveBeenCalled()
    wrapper.unmount()
  })

  it('while loading: ignores clicks, shows the spinner in place of the start affix, keeps its label', () => {
    const wrapper = mount(YButton, {
      props: { loading: true, to: '#/x' },
      slots: { default: 'Saving', start: '<svg class="icon"/>' },
    })
    expect(wrapper.attributes()).toMatchObject({ 'aria-busy': 'true', 'aria-disabled': 'true', 'data-loading': '' })
    expect(wrapper.attributes('data-disabled')).toBeUndefined()
    expect(wrapper.find('.y-spinner').exists()).toBe(true)
    expect(wrapper.find('.icon').exists()).toBe(false)
    expect(wrapper.get('.y-button__label').text()).toBe('Saving')
    expect(click(wrapper.element).defaultPrevented).toBe(true)
    expect(wrapper.emitted('click')).toBeUndefined()
  })

  it.each([
    [{ start: '<svg/>' }, true],
    [{ end: '<svg/>' }, true],
    [{ start: '<svg/>', default: 'Add' }, false],
    [{ default: 'Add' }, false],
  ])('with slots %j is icon-only: %s', (slots, iconOnly) => {
    const wrapper = mount(YButton, { slots })
    expect(wrapper.attributes('data-icon-only') !== undefined).toBe(iconOnly)
  })
})

describe('YIconButton', () => {
  it('names itself from label and emits click', () => {
    const wrapper = mount(YIconButton, { props: { label: 'Close panel' }, slots: { default: '<svg/>' } })
    expect(wrapper.attributes('aria-label')).toBe('Close panel')
    click(wrapper.element)
    expect(wrapper.emitted('click')).toHaveLength(1)
  })

  it('warns about an empty label and still renders', () => {
    const warn = quietWarnings()
    const wrapper = mount(YIconButton, { props: { label: '' }, slots: { default: '<svg/>' } })
    expect(wrapper.element.tagName).toBe('BUTTON')
    expect(warn).toHaveBeenCalledTimes(1)
    expect(String(warn.mock.calls[0][0])).toMatch(
      /^\[YIconButton\] `label` is required — an icon-only button has no visible text an assistive-technology user could read instead\. .*label="/,
    )
  })

  it('guards its link and its activation like a button', () => {
    const warn = quietWarnings()
    const unsafe = mount(YIconButton, { props: { label: 'Open', href: 'javascript:void 0' } })
    expect(unsafe.element.tagName).toBe('BUTTON')
    expect(warn).toHaveBeenCalledTimes(1)

    const safe = mount(YIconButton, { props: { label: 'Open', href: 'https://kelmar.example', loading: true } })
    expect(safe.element.tagName).toBe('A')
    expect(safe.find('.y-spinner').exists()).toBe(true)
    expect(click(safe.element).defaultPrevented).toBe(true)
    expect(safe.emitted('click')).toBeUndefined()
  })
})

describe('YButtonGroup', () => {
  it('is a named group that states its orientation', () => {
    const wrapper = mount(YButtonGroup, { props: { label: 'View', orientation: 'vertical' } })
    expect(wrapper.attributes()).toMatchObject({ role: 'group', 'aria-label': 'View', 'data-orientation': 'vertical' })
  })
})
