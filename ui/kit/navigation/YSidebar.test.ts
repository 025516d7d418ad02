import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import YSidebar, { type YSidebarSection } from './YSidebar.vue'

afterEach(() => vi.restoreAllMocks())

const sections: YSidebarSection[] = [
  {
    id: 'main',
    label: 'Workspace',
    items: [
      { id: 'home', label: 'Home', href: '#/home' },
      { id: 'inbox', label: 'Inbox', badge: 0 },
      { id: 'docs', label: 'Docs', to: 'https://docs.example', badge: 12 },
    ],
  },
]

describe('YSidebar', () => {
  it('renders anchors for targets and buttons otherwise, marks the current page, and reports clicks', async () => {
    const wrapper = mount(YSidebar, { props: { sections, activeId: 'inbox' } })
    expect(wrapper.get('nav').attributes('aria-label')).toBe('Primary')
    const items = wrapper.findAll('.y-sidebar__item')
    expect(items.map((i) => i.element.tagName)).toEqual(['A', 'BUTTON', 'A'])
    expect(items[0].attributes('href')).toBe('#/home')
    expect(items[2].attributes('href')).toBe('https://docs.example')
    expect(items.map((i) => i.attributes('aria-current'))).toEqual([undefined, 'page', undefined])
    await items[1].trigger('click')
    const [[selection]] = wrapper.emitted('select') as [[{ id: string; event: MouseEvent }]]
    expect(selection.id).toBe('inbox')
    expect(selection.event).toBeInstanceOf(MouseEvent)
  })

  it('labels its sections while expanded and shows badges, 0 included', () => {
    const wrapper = mount(YSidebar, { props: { sections } })
    const group = wrapper.get('[role="group"]')
    const labelId = group.attributes('aria-labelledby')!
    expect(wrapper.get(`#${labelId}`).text()).toBe('Workspace')
    expect(wrapper.findAll('.y-sidebar__badge').map((b) => b.text())).toEqual(['0', '12'])
  })

  it('collapsed: names each item by its label, hides labels, keeps badges on the icon', () => {
    const wrapper = mount(YSidebar, { props: { sections, collapsed: true } })
    const items = wrapper.findAll('.y-sidebar__item')
    expect(items.map((i) => [i.attributes('aria-label'), i.attributes('title')])).toEqual([
      ['Home', 'Home'],
      ['Inbox', 'Inbox'],
      ['Docs', 'Docs'],
    ])
    expect(wrapper.find('.y-sidebar__label').exists()).toBe(false)
    expect(wrapper.find('.y-sidebar__section-label').exists()).toBe(false)
    expect(wrapper.findAll('.y-sidebar__badge--corner').map((b) => b.text())).toEqual(['0', '12'])
  })

  it('toggles its collapsed state and says so', async () => {
    const wrapper = mount(YSidebar, { props: { sections } })
    const toggle = () => wrapper.get('.y-sidebar__toggle')
    expect(toggle().text()).toBe('« Collapse sidebar')
    expect(toggle().attributes('aria-expanded')).toBe('true')
    await toggle().trigger('click')
    expect(wrapper.emitted('update:collapsed')).toEqual([[true]])
    expect(toggle().text()).toBe('»')
    expect(toggle().attributes()).toMatchObject({ 'aria-expanded': 'false', 'aria-label': 'Expand sidebar' })
    expect(mount(YSidebar, { props: { sections, showToggle: false } }).find('.y-sidebar__toggle').exists()).toBe(false)
  })

  it('draws an unsafe target as a button and warns, naming itself', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const wrapper = mount(YSidebar, {
      props: { sections: [{ id: 's', items: [{ id: 'x', label: 'X', href: 'javascript:alert(1)' }] }] },
    })
    expect(wrapper.get('.y-sidebar__item').element.tagName).toBe('BUTTON')
    expect(wrapper.find('[href]').exists()).toBe(false)
    expect(warn).toHaveBeenCalledTimes(1)
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[YSidebar\] /)
  })
})
