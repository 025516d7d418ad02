import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref } from 'vue'
import YAccordion from './YAccordion.vue'
import YCollapsible from './YCollapsible.vue'
import YExpandTransition from './YExpandTransition.vue'

afterEach(() => vi.useRealTimers())

describe('YCollapsible', () => {
  it('opens from its trigger, reports it, and keeps its content mounted while closed', async () => {
    const wrapper = mount(YCollapsible, { slots: { trigger: 'Details', default: '<input class="kept">' } })
    const trigger = wrapper.get('button.y-collapsible__trigger')
    expect(trigger.attributes('aria-expanded')).toBe('false')
    // Out of sight, the content is built once the first frame is drawn.
    expect(wrapper.find('.kept').exists()).toBe(false)
    await vi.waitFor(() => expect(wrapper.find('.kept').exists()).toBe(true))
    await trigger.trigger('click')
    expect(trigger.attributes('aria-expanded')).toBe('true')
    expect(wrapper.emitted('update:modelValue')).toEqual([[true]])
    await trigger.trigger('click')
    expect(trigger.attributes('aria-expanded')).toBe('false')
    expect(wrapper.find('.kept').exists()).toBe(true)
  })

  it('builds its content at once when it starts open or opens before the first frame', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] })
    const open = mount(YCollapsible, { props: { defaultOpen: true }, slots: { trigger: 'Details', default: '<p class="inside">inside</p>' } })
    expect(open.find('.inside').exists()).toBe(true)

    const closed = mount(YCollapsible, { slots: { trigger: 'Details', default: '<p class="inside">inside</p>' } })
    await closed.get('button.y-collapsible__trigger').trigger('click')
    expect(closed.find('.inside').exists()).toBe(true)
    expect(closed.get('.y-collapsible__content').attributes('hidden')).toBeUndefined()

    // One that goes before its first frame asks for nothing more.
    const gone = mount(YCollapsible, { slots: { trigger: 'Details', default: '<p>inside</p>' } })
    gone.unmount()
    open.unmount()
    closed.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('hides its content until found while closed, names it for the trigger, and never styles it inline', async () => {
    const wrapper = mount(YCollapsible, { slots: { trigger: 'Details', default: '<p>inside</p>' }, attachTo: document.body })
    const trigger = wrapper.get('button.y-collapsible__trigger')
    const content = wrapper.get('.y-collapsible__content')
    expect(trigger.attributes('aria-controls')).toBe(content.attributes('id'))
    expect(content.attributes('hidden')).toBe('until-found')
    expect(content.attributes('data-state')).toBe('closed')

    await trigger.trigger('click')
    await nextTick()
    expect(content.attributes('hidden')).toBeUndefined()
    expect(content.attributes('data-state')).toBe('open')

    await trigger.trigger('click')
    await vi.waitFor(() => expect(content.attributes('hidden')).toBe('until-found'))
    expect(content.attributes('data-state')).toBe('closed')
    // WebKit keeps memory for elements whose inline style uses custom properties.
    expect(content.attributes('style')).toBeUndefined()
    wrapper.unmount()
  })

  it('animates its height and hides the content only once closing has finished', async () => {
    const style = document.createElement('style')
    style.textContent = '.y-collapsible__content { --y-dur-3: 260ms; --y-ease: ease-out; --y-ease-in: ease-in; }'
    document.head.append(style)
    const animations: { keyframes: unknown; options: KeyframeAnimationOptions; cancel: () => void; onfinish: (() => void) | null }[] = []
    const animate = vi.spyOn(HTMLElement.prototype, 'animate').mockImplementation((keyframes, options) => {
      const animation = { keyframes, options: options as KeyframeAnimationOptions, cancel: vi.fn(), onfinish: null }
      animations.push(animation)
      return animation as unknown as Animation
    })
    try {
      const wrapper = mount(YCollapsible, { slots: { trigger: 'Details', default: '<p>inside</p>' }, attachTo: document.body })
      const content = wrapper.get('.y-collapsible__content')
      await wrapper.get('button').trigger('click')
      await vi.waitFor(() => expect(animations).toHaveLength(1))
      expect(animations[0].options).toMatchObject({ duration: 260, easing: 'ease-out', fill: 'none' })
      expect((animations[0].keyframes as { height: string[] }).height[0]).toBe('0px')

      await wrapper.get('button').trigger('click')
      await vi.waitFor(() => expect(animations).toHaveLength(2))
      expect(animations[0].cancel).toHaveBeenCalled()
      expect(animations[1].options).toMatchObject({ easing: 'ease-in', fill: 'forwards' })
      await nextTick()
      expect(content.attributes('hidden')).toBeUndefined()
      animations[1].onfinish?.()
      await nextTick()
      expect(content.attributes('hidden')).toBe('until-found')
      await nextTick()
      expect(animations[1].cancel).toHaveBeenCalled()
      wrapper.unmount()
    } finally {
      animate.mockRestore()
      style.remove()
    }
  })

  it('opens when find-in-page reveals its content', async () => {
    const wrapper = mount(YCollapsible, { slots: { trigger: 'Details', default: 'needle' } })
    wrapper.get('.y-collapsible__content').element.dispatchEvent(new Event('beforematch'))
    await nextTick()
    expect(wrapper.emitted('update:modelValue')).toEqual([[true]])
    expect(wrapper.get('.y-collapsible__content').attributes('hidden')).toBeUndefined()
  })

  it('does not open while disabled', async () => {
    const wrapper = mount(YCollapsible, { props: { disabled: true }, slots: { trigger: 'Details' } })
    await wrapper.get('button').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })
})

describe('YAccordion', () => {
  const items = [
    { value: 'a', title: 'Alpha' },
    { value: 'b', title: 'Beta', disabled: true },
  ]
  it('puts each trigger in a level-3 heading and fills each item from the slot named by its value', async () => {
    const wrapper = mount(YAccordion, { props: { items }, slots: { a: 'Alpha body' } })
    expect(wrapper.findAll('h3 button').map((b) => b.text())).toEqual(['▸ Alpha', '▸ Beta'])
    await wrapper.findAll('h3 button')[0].trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['a']])
    expect(wrapper.text()).toContain('Alpha body')
  })
})

describe('YExpandTransition', () => {
  const Harness = defineComponent({
    emits: ['after-enter', 'after-leave'],
    setup(_, { emit, expose }) {
      const shown = ref(false)
      expose({ shown })
      return () =>
        h(
          YExpandTransition,
          { onAfterEnter: () => emit('after-enter'), onAfterLeave: () => emit('after-leave') },
          () => (shown.value ? h('div', { class: 'body' }, 'content') : null),
        )
    },
  })

  it('finishes 80 ms after the computed duration when no transition end arrives', async () => {
    vi.useFakeTimers()
    const wrapper = mount(Harness, { attachTo: document.body, global: { stubs: { transition: false } } })
    ;(wrapper.vm as unknown as { shown: boolean }).shown = true
    await nextTick()
    const body = wrapper.get('.body').element as HTMLElement
    expect(body.style.overflow).toBe('hidden')
    vi.advanceTimersByTime(79)
    expect(wrapper.emitted('after-enter')).toBeUndefined()
    vi.advanceTimersByTime(1)
    expect(wrapper.emitted('after-enter')).toHaveLength(1)
    expect([body.style.height, body.style.overflow, body.style.transition]).toEqual(['', '', ''])

    ;(wrapper.vm as unknown as { shown: boolean }).shown = false
    await nextTick()
    expect(body.getAttribute('aria-hidden')).toBe('true')
    expect(body.hasAttribute('inert')).toBe(true)
    vi.advanceTimersByTime(80)
    await nextTick()
    expect(wrapper.emitted('after-leave')).toHaveLength(1)
    expect(wrapper.find('.body').exists()).toBe(false)
    wrapper.unmount()
  })

  it('finishes at the element’s own height transition end, once', async () => {
    vi.useFakeTimers()
    const wrapper = mount(Harness, { attachTo: document.body, global: { stubs: { transition: false } } })
    ;(wrapper.vm as unknown as { shown: boolean }).shown = true
    await nextTick()
    const body = wrapper.get('.body').element
    const end = (propertyName: string) => {
      const event = new Event('transitionend') as TransitionEvent
      Object.defineProperty(event, 'propertyName', { value: propertyName })
      body.dispatchEvent(event)
    }
    end('opacity')
    expect(wrapper.emitted('after-enter')).toBeUndefined()
    end('height')
    expect(wrapper.emitted('after-enter')).toHaveLength(1)
    vi.advanceTimersByTime(500)
    expect(wrapper.emitted('after-enter')).toHaveLength(1)
    wrapper.unmount()
  })
})
