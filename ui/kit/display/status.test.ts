import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import YBadge from './YBadge.vue'
import YEmptyState from './YEmptyState.vue'
import YStatusLight from './YStatusLight.vue'

describe('YStatusLight', () => {
  it.each([
    ['active', undefined, true],
    ['active', false, false],
    ['ok', undefined, false],
    ['warn', true, true],
  ] as const)('state %s with pulse %s pulses: %s', (state, pulse, pulsing) => {
    const wrapper = mount(YStatusLight, { props: { state, pulse } })
    expect(wrapper.attributes('data-state')).toBe(state)
    expect(wrapper.attributes('data-pulse') !== undefined).toBe(pulsing)
  })

  describe('pulsing cheaply', () => {
    // An observer the test moves elements in and out of view with.
    const seen = new Map<Element, (entries: { target: Element; isIntersecting: boolean }[]) => void>()
    let observers = 0
    class Observer {
      constructor(private report: (entries: { target: Element; isIntersecting: boolean }[]) => void) {
        observers++
      }
      observe(target: Element) {
        seen.set(target, this.report)
      }
      unobserve(target: Element) {
        seen.delete(target)
      }
      disconnect() {
        observers--
      }
    }
    const inView = (target: Element, isIntersecting: boolean) => seen.get(target)!([{ target, isIntersecting }])
    afterEach(() => {
      vi.unstubAllGlobals()
      vi.restoreAllMocks()
      seen.clear()
    })

    it('stops while out of view and starts again in view, each start on the page clock\'s phase', async () => {
      vi.stubGlobal('IntersectionObserver', Observer)
      const started: { startTime: number | null }[] = []
      vi.spyOn(Element.prototype, 'getAnimations').mockImplementation(function (this: Element) {
        const animation = { startTime: 1234.5 as number | null }
        started.push(animation)
        return [animation as unknown as Animation]
      })
      // A fresh kit, whose one observer is the test's.
      vi.resetModules()
      const { default: Light } = await import('./YStatusLight.vue')
      const wrapper = mount(Light, { props: { state: 'active' }, attachTo: document.body })
      await nextTick()
      const light = wrapper.element
      expect(seen.has(light)).toBe(true)
      expect(started.map((a) => a.startTime)).toEqual([0])

      inView(light, false)
      await nextTick()
      expect(wrapper.attributes()).toMatchObject({ 'data-pulse': '', 'data-offscreen': '' })
      inView(light, true)
      await nextTick()
      expect(wrapper.attributes('data-offscreen')).toBeUndefined()
      expect(started.map((a) => a.startTime)).toEqual([0, 0])

      // A light that stops pulsing is no longer watched, and with no light to watch no observer is left.
      expect(observers).toBe(1)
      await wrapper.setProps({ state: 'ok' })
      expect(seen.has(light)).toBe(false)
      expect(observers).toBe(0)
      wrapper.unmount()
    })
  })

  it('shows its label as text, or names its dot by it when given content of its own', () => {
    const plain = mount(YStatusLight, { props: { state: 'ok', label: 'Online' } })
    expect(plain.get('.y-status-light__label').text()).toBe('Online')
    expect(plain.get('.y-status-light__dot').attributes('aria-hidden')).toBe('true')

    const withSlot = mount(YStatusLight, { props: { state: 'ok', label: 'Online' }, slots: { default: 'home.example' } })
    expect(withSlot.get('.y-status-light__label').text()).toBe('home.example')
    expect(withSlot.get('.y-status-light__dot').attributes()).toMatchObject({ role: 'img', 'aria-label': 'Online' })
  })
})

describe('YBadge', () => {
  it.each([
    [{ count: 120 }, '99+'],
    [{ count: 120, max: 999 }, '120'],
    [{ count: 99 }, '99'],
    [{ count: 0 }, '0'],
  ])('%j shows %j', (props, text) => {
    expect(mount(YBadge, { props }).text()).toBe(text)
  })

  it('is a named dot with `dot`, else shows its slot', () => {
    const dot = mount(YBadge, { props: { dot: true, label: 'Unread', tone: 'alert' } })
    expect(dot.attributes()).toMatchObject({ role: 'img', 'aria-label': 'Unread', 'data-tone': 'alert' })
    expect(dot.text()).toBe('')
    expect(mount(YBadge, { slots: { default: 'beta' } }).text()).toBe('beta')
  })
})

describe('YEmptyState', () => {
  it('is a status with a heading of the chosen level named by its title, a description and actions', () => {
    const wrapper = mount(YEmptyState, {
      props: { title: 'No models', description: 'Train one first.', headingLevel: 'h2' },
      slots: { action: '<button>Train</button>' },
    })
    expect(wrapper.attributes('role')).toBe('status')
    const heading = wrapper.get('h2')
    expect(heading.attributes('aria-label')).toBe('No models')
    expect(heading.text()).toBe('// No models')
    expect(heading.get('[aria-hidden="true"]').text()).toBe('//')
    expect(wrapper.get('.y-empty-state__description').text()).toBe('Train one first.')
    expect(wrapper.get('.y-empty-state__action button').text()).toBe('Train')
    expect(wrapper.find('.y-empty-state__icon svg').exists()).toBe(true)
  })

  it('defaults to a third-level heading and draws no empty parts', () => {
    const wrapper = mount(YEmptyState, { props: { title: 'Empty' } })
    expect(wrapper.find('h3').exists()).toBe(true)
    expect(wrapper.find('.y-empty-state__description').exists()).toBe(false)
    expect(wrapper.find('.y-empty-state__action').exists()).toBe(false)
  })
})
