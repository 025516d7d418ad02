import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick } from 'vue'
import YKeyValue from './YKeyValue.vue'
import YList from './YList.vue'
import YListItem from './YListItem.vue'
import YTree from './YTree.vue'

afterEach(() => vi.restoreAllMocks())

function click(element: Element): MouseEvent {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true })
  element.dispatchEvent(event)
  return event
}

describe('YListItem', () => {
  it('never runs the click listener of a disabled item, and cancels the click', () => {
    const onClick = vi.fn()
    const wrapper = mount(YListItem, { props: { title: 'Delete', disabled: true }, attrs: { onClick } })
    const row = wrapper.get('.y-list-item__row')
    expect(row.attributes('aria-disabled')).toBe('true')
    expect(click(row.element).defaultPrevented).toBe(true)
    row.element.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }))
    expect(onClick).not.toHaveBeenCalled()
  })

  it('never runs its listener when the list is disabled either', () => {
    const onClick = vi.fn()
    const wrapper = mount(YList, {
      props: { disabled: true },
      slots: { default: () => h(YListItem, { title: 'One', onClick }) },
    })
    click(wrapper.get('.y-list-item__row').element)
    expect(onClick).not.toHaveBeenCalled()
  })

  it('with a click listener is a focusable button row that answers Enter and Space', () => {
    const onClick = vi.fn()
    const wrapper = mount(YListItem, { props: { title: 'Open', active: true }, attrs: { onClick, 'data-x': '1' } })
    const row = wrapper.get('.y-list-item__row')
    expect(row.element.tagName).toBe('DIV')
    expect(row.attributes()).toMatchObject({ role: 'button', tabindex: '0', 'aria-current': 'true', 'data-x': '1' })
    expect(wrapper.get('li').attributes('data-x')).toBeUndefined()
    click(row.element)
    for (const key of ['Enter', ' ']) {
      const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })
      row.element.dispatchEvent(event)
      expect(event.defaultPrevented).toBe(true)
    }
    expect(onClick).toHaveBeenCalledTimes(3)
  })

  it('is a plain row without target, link or listener', () => {
    const row = mount(YListItem, { props: { title: 'Static', active: true } }).get('.y-list-item__row')
    expect(row.attributes('role')).toBeUndefined()
    expect(row.attributes('tabindex')).toBeUndefined()
    expect(row.attributes('aria-current')).toBeUndefined()
    expect(row.attributes('data-active')).toBe('')
  })

  it('renders an anchor for a safe target, and a div without a link while disabled', () => {
    const linked = mount(YListItem, { props: { href: '#/models', title: 'Models' } })
    expect(linked.get('.y-list-item__row').element.tagName).toBe('A')
    expect(linked.get('.y-list-item__row').attributes('href')).toBe('#/models')

    const disabled = mount(YListItem, { props: { href: '#/models', title: 'Models', disabled: true } })
    const row = disabled.get('.y-list-item__row')
    expect(row.element.tagName).toBe('DIV')
    expect(row.attributes('href')).toBeUndefined()
    expect(row.attributes('aria-disabled')).toBe('true')
  })

  it('draws no link for an unsafe target, naming itself in the warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const wrapper = mount(YListItem, { props: { href: 'javascript:alert(1)', title: 'X' } })
    expect(wrapper.find('a').exists()).toBe(false)
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[YListItem\] /)
  })

  it('draws a linked item with a registered component named by `as`, else an anchor', () => {
    const RouterLink = defineComponent({
      props: { to: String, href: String },
      setup: (props, { slots }) => () => h('a', { class: 'router-link', href: props.to }, slots.default?.()),
    })
    const routed = mount(YListItem, {
      props: { to: '#/a', as: 'RouterLink', title: 'A' },
      global: { components: { RouterLink } },
    })
    expect(routed.find('a.router-link').attributes('href')).toBe('#/a')
    const unknown = mount(YListItem, { props: { to: '#/a', as: 'NoSuchLink', title: 'A' } })
    expect(unknown.get('.y-list-item__row').element.tagName).toBe('A')
  })

  it('takes density and lines from its list unless it sets its own', () => {
    const wrapper = mount(YList, {
      props: { density: 'compact', lines: 'two' },
      slots: { default: () => [h(YListItem, { title: 'a' }), h(YListItem, { title: 'b', density: 'comfortable' })] },
    })
    const rows = wrapper.findAll('.y-list-item__row')
    expect(rows.map((r) => [r.attributes('data-density'), r.attributes('data-lines')])).toEqual([
      ['compact', 'two'],
      ['comfortable', 'two'],
    ])
  })
})

describe('YList as navigation', () => {
  it('moves focus between interactive items with the arrow keys, looping', async () => {
    const wrapper = mount(YList, {
      props: { nav: true, label: 'Sections' },
      slots: {
        default: () => ['A', 'B', 'C'].map((title) => h(YListItem, { title, link: true })),
      },
      attachTo: document.body,
    })
    expect(wrapper.get('ul').attributes('aria-label')).toBe('Sections')
    await nextTick()
    const rows = wrapper.findAll('.y-list-item__row')
    // The roving focus owns the tab stops: the focused row is the one in the tab order.
    ;(rows[0].element as HTMLElement).focus()
    await nextTick()
    expect(rows.map((r) => r.attributes('tabindex'))).toEqual(['0', '-1', '-1'])
    await rows[0].trigger('keydown', { key: 'ArrowUp' })
    await nextTick()
    expect(document.activeElement).toBe(rows[2].element)
    await rows[2].trigger('keydown', { key: 'ArrowDown' })
    await nextTick()
    expect(document.activeElement).toBe(rows[0].element)
    wrapper.unmount()
  })
})

describe('YKeyValue', () => {
  it('lists keys and values with their status, in the given columns', () => {
    const wrapper = mount(YKeyValue, {
      props: { items: [{ key: 'Version', value: '0.5.15' }, { key: 'State', value: 'down', status: 'alert' }], columns: 2 },
    })
    expect(wrapper.findAll('dt').map((d) => d.text())).toEqual(['Version', 'State'])
    expect(wrapper.findAll('dd')[1].attributes('data-status')).toBe('alert')
    expect(wrapper.attributes('data-columns')).toBe('2')
    // WebKit keeps memory for elements whose inline style declares a custom property.
    expect(wrapper.attributes('style')).toBeUndefined()
    expect(mount(YKeyValue, { slots: { default: '<div class="own">x</div>' } }).find('.own').exists()).toBe(true)
  })

  it.each([
    [undefined, '1'],
    [0, '1'],
    [3, '3'],
    [2.7, '2'],
    [9, '6'],
    [Number.NaN, '1'],
  ])('draws %s columns as the style sheet’s %s', (columns, drawn) => {
    expect(mount(YKeyValue, { props: { columns } }).attributes('data-columns')).toBe(drawn)
  })
})

describe('YTree', () => {
  const items = [
    { id: 'src', label: 'src', icon: '▣', children: [{ id: 'main', label: 'main.ts' }, { id: 'app', label: 'App.vue' }] },
    { id: 'readme', label: 'README.md' },
  ]

  it('finds selected ids at any depth and emits the ids on selection', async () => {
    const wrapper = mount(YTree, { props: { items, label: 'Files', selected: ['app'], defaultExpanded: ['src'] } })
    // Rows are drawn once the tree knows where it stands.
    await nextTick()
    expect(wrapper.get('[role="tree"]').attributes('aria-label')).toBe('Files')
    const rows = wrapper.findAll('.y-tree__row')
    expect(rows.map((r) => r.get('.y-tree__label').text())).toEqual(['src', 'main.ts', 'App.vue', 'README.md'])
    expect(rows[2].attributes('aria-selected')).toBe('true')
    expect((rows[1].element as HTMLElement).style.getPropertyValue('--y-tree-level')).toBe('2')
    // Level, place among siblings and their number, as the tree flattened them.
    expect(rows.map((r) => [r.attributes('aria-level'), r.attributes('aria-posinset'), r.attributes('aria-setsize')])).toEqual([
      ['1', '1', '2'],
      ['2', '1', '2'],
      ['2', '2', '2'],
      ['1', '2', '2'],
    ])
    expect(rows[0].attributes('aria-expanded')).toBe('true')
    await rows[3].trigger('click')
    expect(wrapper.emitted('update:selected')!.at(-1)).toEqual([['readme']])
  })

  it('opens and closes with the twisty without selecting', async () => {
    const wrapper = mount(YTree, { props: { items, label: 'Files' } })
    await nextTick()
    expect(wrapper.findAll('.y-tree__row')).toHaveLength(2)
    const twisty = wrapper.get('.y-tree__twisty')
    expect(twisty.attributes()).toMatchObject({ 'aria-label': 'Expand', tabindex: '-1' })
    await twisty.trigger('click')
    expect(wrapper.findAll('.y-tree__row')).toHaveLength(4)
    expect(wrapper.get('.y-tree__twisty').attributes('aria-label')).toBe('Collapse')
    expect(wrapper.emitted('update:selected')).toBeUndefined()
  })

  it('selects a list of items with `multiple`', async () => {
    const wrapper = mount(YTree, { props: { items, label: 'Files', multiple: true, selected: ['readme'] } })
    await nextTick()
    await wrapper.findAll('.y-tree__row')[0].trigger('click')
    expect(wrapper.emitted('update:selected')!.at(-1)![0]).toEqual(expect.arrayContaining(['readme', 'src']))
  })
})
