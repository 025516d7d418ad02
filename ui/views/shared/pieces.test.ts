import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import AppIcon from './AppIcon.vue'
import CounterRow from './CounterRow.vue'
import PageHead from './PageHead.vue'
import ReloadFailed from './ReloadFailed.vue'

describe('AppIcon', () => {
  it('draws the table entry as elements, stroked in the current colour, never focusable', () => {
    const wrapper = mount(AppIcon, { props: { name: 'network' } })
    const svg = wrapper.get('svg')
    expect(svg.attributes()).toMatchObject({
      class: 'app-icon',
      width: '16',
      height: '16',
      viewBox: '0 0 16 16',
      fill: 'none',
      stroke: 'currentColor',
      'stroke-width': '1.4',
      'stroke-linecap': 'round',
      'stroke-linejoin': 'round',
      focusable: 'false',
      'aria-hidden': 'true',
    })
    expect(svg.findAll('circle').map((c) => c.attributes('cx'))).toEqual(['3.5', '12.5', '12.5'])
    expect(svg.get('path').attributes('d')).toBe('M5.1 7.2l5.8-2.9M5.1 8.8l5.8 2.9')
  })

  it('is an image named by its label when it has one', () => {
    const svg = mount(AppIcon, { props: { name: 'stop', size: 14, label: 'Stop' } }).get('svg')
    expect(svg.attributes()).toMatchObject({ role: 'img', 'aria-label': 'Stop', width: '14' })
    expect(svg.attributes('aria-hidden')).toBeUndefined()
  })

  it.each(['nope', 'constructor', '__proto__', '<script>'])('draws nothing for the unknown name %j, at the given size', (name) => {
    const svg = mount(AppIcon, { props: { name, size: 20 } }).get('svg')
    expect(svg.element.children).toHaveLength(0)
    expect(svg.attributes('width')).toBe('20')
  })
})

describe('PageHead', () => {
  it('renders the eyebrow, the title as the first-level heading, the sub-line and the actions', () => {
    const wrapper = mount(PageHead, {
      props: { eyebrow: 'secrets', title: 'Secrets', sub: 'Kept for your machines.' },
      slots: { actions: '<button>Refresh</button>' },
    })
    expect(wrapper.get('.page-head__eyebrow').text()).toBe('secrets')
    expect(wrapper.get('h1.page-head__title').text()).toBe('Secrets')
    expect(wrapper.get('.page-head__sub').text()).toBe('Kept for your machines.')
    expect(wrapper.get('.page-head__actions button').text()).toBe('Refresh')
  })

  it.each([undefined, ''])('renders no sub-line for sub %j and no actions box without actions', (sub) => {
    const wrapper = mount(PageHead, { props: { eyebrow: 'e', title: 't', sub } })
    expect(wrapper.find('.page-head__sub').exists()).toBe(false)
    expect(wrapper.find('.page-head__actions').exists()).toBe(false)
  })
})

describe('CounterRow', () => {
  it('lists each counter in order with its tone', () => {
    const wrapper = mount(CounterRow, {
      props: {
        items: [
          { key: 'a', label: 'Jobs', value: 3 },
          { key: 'b', label: 'Failed', value: '1', tone: 'alert' },
          { key: 'c', label: 'Queued', value: 0, tone: 'warn' },
        ],
      },
    })
    expect(wrapper.get('ul').attributes('role')).toBe('list')
    const counters = wrapper.findAll('.counter')
    expect(counters.map((c) => [c.get('.counter__n').text(), c.get('.counter__k').text()])).toEqual([
      ['3', 'Jobs'],
      ['1', 'Failed'],
      ['0', 'Queued'],
    ])
    expect(counters[0].get('.counter__n').classes()).toEqual(['counter__n'])
    expect(counters[1].get('.counter__n').classes()).toContain('counter__n--alert')
    expect(counters[2].get('.counter__n').classes()).toContain('counter__n--warn')
    // A value too wide for its counter is cut, whole in its tooltip.
    expect(counters.map((c) => c.get('.counter__n').attributes('title'))).toEqual(['3', '1', '0'])
  })
})

describe('ReloadFailed', () => {
  it.each([
    ['the audit store is busy, try again', true, 'the audit store is busy, try again. Showing what was loaded before.'],
    ['the audit store is busy, try again  ', true, 'the audit store is busy, try again. Showing what was loaded before.'],
    ["This computer couldn't list the requests just now.", true, "This computer couldn't list the requests just now. Showing what was loaded before."],
    ['Is the service up?', true, 'Is the service up? Showing what was loaded before.'],
    ['Locked!', true, 'Locked! Showing what was loaded before.'],
    ['Still reading…', true, 'Still reading… Showing what was loaded before.'],
    ['It said “try later.”', true, 'It said “try later.” Showing what was loaded before.'],
    ['(the store is locked.)', true, '(the store is locked.) Showing what was loaded before.'],
    ["can't open 'audit'", true, "can't open 'audit'. Showing what was loaded before."],
    ['', true, 'Showing what was loaded before.'],
    ['the audit store is busy', false, 'the audit store is busy'],
  ])('reads %j (kept: %s) as %j', (message, kept, shown) => {
    const wrapper = mount(ReloadFailed, { props: { message, kept } })
    expect(wrapper.get('[role="alert"]').text()).toBe(shown)
  })
})
