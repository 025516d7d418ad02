import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { h, nextTick } from 'vue'
import { PHONE_LAYOUT_QUERY } from '../shared/media'
import { stubMatchMedia } from '../shared/testing'
import YBreadcrumbs from './YBreadcrumbs.vue'
import YPagination from './YPagination.vue'
import YRailBar from './YRailBar.vue'
import YStepper from './YStepper.vue'
import YTabs from './YTabs.vue'
import YToolbar from './YToolbar.vue'
import YToolbarButton from './YToolbarButton.vue'

const mounted: VueWrapper[] = []
afterEach(() => {
  mounted.splice(0).forEach((w) => w.unmount())
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

const quiet = () => vi.spyOn(console, 'warn').mockImplementation(() => {})

describe('YBreadcrumbs', () => {
  const crumbs = (n: number) => Array.from({ length: n }, (_, i) => ({ label: `Level ${i + 1}`, href: `#/l${i + 1}` }))
  const texts = (wrapper: VueWrapper) =>
    wrapper.findAll('li').map((li) => li.findAll(':scope > :not([aria-hidden])').map((e) => e.text()).join(''))

  it('with six items shows the first, "…", the fifth and the sixth', () => {
    const wrapper = mount(YBreadcrumbs, { props: { items: crumbs(6) } })
    expect(texts(wrapper)).toEqual(['Level 1', '…', 'Level 5', 'Level 6'])
    expect(wrapper.get('.y-breadcrumbs__ellipsis').attributes('title')).toBe('Level 2 / Level 3 / Level 4')
  })

  it('with four items shows them all; the last is the current page, the rest links', () => {
    const wrapper = mount(YBreadcrumbs, { props: { items: crumbs(4), separator: '/' } })
    expect(wrapper.get('nav').attributes('aria-label')).toBe('Breadcrumb')
    expect(texts(wrapper)).toEqual(['Level 1', 'Level 2', 'Level 3', 'Level 4'])
    expect(wrapper.findAll('a').map((a) => a.attributes('href'))).toEqual(['#/l1', '#/l2', '#/l3'])
    const current = wrapper.get('[aria-current="page"]')
    expect(current.text()).toBe('Level 4')
    expect(current.element.tagName).toBe('SPAN')
    expect(wrapper.findAll('.y-breadcrumbs__separator').map((s) => [s.text(), s.attributes('aria-hidden')])).toEqual([
      ['/', 'true'],
      ['/', 'true'],
      ['/', 'true'],
    ])
  })

  it('draws an entry without a safe target as text', () => {
    const warn = quiet()
    const wrapper = mount(YBreadcrumbs, {
      props: { items: [{ label: 'Home' }, { label: 'Bad', href: 'javascript:alert(1)' }, { label: 'Here' }] },
    })
    expect(wrapper.find('a').exists()).toBe(false)
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[YBreadcrumbs\] /)
  })
})

describe('YRailBar', () => {
  it('gives "2fr", none and "120px" two shares, one share and a fixed 120px', () => {
    const wrapper = mount(YRailBar, { props: { segments: [{ label: 'a', width: '2fr' }, { label: 'b' }, { label: 'c', width: '120px' }] } })
    const flex = wrapper.findAll('.y-rail-bar__segment').map((s) => {
      const style = (s.element as HTMLElement).style
      return [style.flexGrow, style.flexShrink, style.flexBasis]
    })
    expect(flex).toEqual([
      ['2', '1', '0%'],
      ['1', '1', '0%'],
      ['0', '0', '120px'],
    ])
    expect(wrapper.attributes('aria-hidden')).toBe('true')
    const segments = wrapper.findAll('.y-rail-bar__segment')
    expect(segments[0].classes()).toContain('y-pill-start')
    expect(segments[2].classes()).toContain('y-pill-end')
  })

  it('with a clickable segment is a named toolbar whose clickable segments are buttons', async () => {
    const onClick = vi.fn()
    const wrapper = mount(YRailBar, { props: { label: 'Storage', segments: [{ label: 'models', onClick }, { label: 'free' }] } })
    expect(wrapper.attributes()).toMatchObject({ role: 'toolbar', 'aria-label': 'Storage' })
    const [button, text] = wrapper.findAll('.y-rail-bar__segment')
    expect(button.element.tagName).toBe('BUTTON')
    expect(text.element.tagName).toBe('SPAN')
    await button.trigger('click')
    await text.trigger('click')
    expect(onClick).toHaveBeenCalledTimes(1)
  })

  it('warns when a clickable bar has no label', () => {
    const warn = quiet()
    mount(YRailBar, { props: { segments: [{ label: 'x', onClick: () => {} }] } })
    expect(warn).toHaveBeenCalledWith(
      '[YRailBar] a segment has onClick, which makes this a real toolbar — pass a `label` prop for its accessible name.',
    )
  })
})

describe('YTabs', () => {
  it('emits numeric item values as text and shows the slot named by the value', async () => {
    const wrapper = mount(YTabs, {
      props: { items: [{ value: 1, label: 'One' }, { value: 2, label: 'Two' }] },
      slots: { 1: 'first body', 2: 'second body' },
    })
    expect(wrapper.get('[role="tabpanel"]').text()).toBe('first body')
    const tabs = wrapper.findAll('[role="tab"]')
    await tabs[1].trigger('mousedown', { button: 0 })
    expect(wrapper.emitted('update:modelValue')).toEqual([['2']])
  })

  it('sets the line under the selected tab in plain lengths, following the selection', async () => {
    // Tabs laid out 100 px apart, each as wide as ten times its label.
    const box = (name: 'offsetWidth' | 'offsetLeft', of: (tab: HTMLElement) => number) =>
      vi.spyOn(HTMLElement.prototype, name, 'get').mockImplementation(function (this: HTMLElement) {
        return this.getAttribute('role') === 'tab' ? of(this) : 0
      })
    const spies = [
      box('offsetWidth', (tab) => tab.textContent!.trim().length * 10),
      box('offsetLeft', (tab) => [...tab.parentElement!.querySelectorAll('[role="tab"]')].indexOf(tab) * 100),
    ]
    try {
      const wrapper = mount(YTabs, { props: { items: [{ value: 'a', label: 'Alpha' }, { value: 'b', label: 'Be' }] } })
      await nextTick()
      const indicator = () => wrapper.get('.y-tabs__indicator').element as HTMLElement
      expect([indicator().style.width, indicator().style.translate]).toEqual(['50px', '0px 0'])
      await wrapper.setProps({ modelValue: 'b' })
      await nextTick()
      expect([indicator().style.width, indicator().style.translate]).toEqual(['20px', '100px 0'])
      // WebKit keeps memory for elements whose inline style declares custom properties.
      expect(indicator().getAttribute('style')).not.toContain('--')
    } finally {
      for (const spy of spies) spy.mockRestore()
    }
  })
})

describe('YStepper', () => {
  it('numbers its steps, checks completed ones and reports the chosen step', async () => {
    const wrapper = mount(YStepper, {
      props: { steps: [{ title: 'Model' }, { title: 'Data', description: 'Pick a set' }, { title: 'Train' }], modelValue: 2 },
    })
    expect(wrapper.findAll('.y-stepper__indicator').map((i) => i.text())).toEqual(['✓', '2', '3'])
    expect(wrapper.findAll('.y-stepper__separator')).toHaveLength(2)
    await wrapper.findAll('.y-stepper__trigger')[2].trigger('mousedown', { button: 0 })
    expect(wrapper.emitted('update:modelValue')).toEqual([[3]])
  })
})

describe('YPagination', () => {
  const cells = (wrapper: VueWrapper) => wrapper.findAll('.y-pagination__page, .y-pagination__gap').map((c) => c.text())

  it('shows edges, siblings and gaps, and moves with its buttons', async () => {
    const wrapper = mount(YPagination, { props: { page: 5, itemsPerPage: 10, total: 100 } })
    mounted.push(wrapper)
    expect(wrapper.get('nav').attributes('aria-label')).toBe('Pagination')
    expect(cells(wrapper)).toEqual(['1', '···', '4', '5', '6', '···', '10'])
    await wrapper.get('[aria-label="Next page"]').trigger('click')
    expect(wrapper.emitted('update:page')).toEqual([[6]])
  })

  it('on the phone layout drops siblings and edges', async () => {
    stubMatchMedia([PHONE_LAYOUT_QUERY])
    const wrapper = mount(YPagination, { props: { page: 5, itemsPerPage: 10, total: 100 } })
    mounted.push(wrapper)
    await nextTick()
    expect(cells(wrapper)).not.toContain('1')
    expect(cells(wrapper)).toContain('5')
    expect(cells(wrapper)).not.toContain('4')
  })
})

describe('YToolbarButton', () => {
  it('ignores clicks while disabled yet stays reachable', async () => {
    const onClick = vi.fn()
    const wrapper = mount(YToolbar, {
      props: {},
      slots: { default: () => [h(YToolbarButton, { disabled: true, onClick }, () => 'Cut'), h(YToolbarButton, { onClick }, () => 'Copy')] },
    })
    expect(wrapper.attributes('role')).toBe('toolbar')
    const [cut, copy] = wrapper.findAll('.y-toolbar-button')
    expect(cut.attributes('aria-disabled')).toBe('true')
    expect(cut.attributes('disabled')).toBeUndefined()
    await cut.trigger('click')
    await copy.trigger('click')
    expect(onClick).toHaveBeenCalledTimes(1)
  })
})
