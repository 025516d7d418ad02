import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import YCard from './YCard.vue'
import YCol from './YCol.vue'
import YDivider from './YDivider.vue'
import YGrid from './YGrid.vue'
import YPanel from './YPanel.vue'

afterEach(() => vi.restoreAllMocks())

const quiet = () => vi.spyOn(console, 'warn').mockImplementation(() => {})

describe('YCard', () => {
  it('with a link but no title renders no link and warns once', async () => {
    const warn = quiet()
    const wrapper = mount(YCard, { props: { to: '#/models' }, slots: { default: 'Body' } })
    expect(wrapper.find('a').exists()).toBe(false)
    await wrapper.setProps({ href: '#/other' })
    expect(warn).toHaveBeenCalledTimes(1)
    expect(warn.mock.calls[0][0]).toBe(
      "[YCard] `to`/`href` is set but there is no `title` or #title slot, so no link will render. Put the card's name in #title.",
    )
  })

  it('with a title slot turns the title into the card-wide link', () => {
    const warn = quiet()
    const wrapper = mount(YCard, { props: { to: '#/models' }, slots: { title: 'Models' } })
    const link = wrapper.get('h3 a.y-card__link')
    expect(link.attributes('href')).toBe('#/models')
    expect(link.text()).toBe('Models')
    expect(wrapper.attributes('data-linked')).toBe('')
    expect(warn).not.toHaveBeenCalled()
  })

  it('refuses an unsafe target, keeping its title as text', () => {
    const warn = quiet()
    const wrapper = mount(YCard, { props: { href: 'javascript:alert(1)', title: 'X' } })
    expect(wrapper.find('a').exists()).toBe(false)
    expect(wrapper.get('h3').text()).toBe('X')
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[YCard\] /)
  })

  it('draws media, head, body and footer', () => {
    const wrapper = mount(YCard, {
      props: { title: 'T', subtitle: 'S', variant: 'raised', padding: 'sm' },
      slots: { media: '<img src="/a.png">', default: 'B', footer: '<button>F</button>' },
    })
    expect(wrapper.attributes()).toMatchObject({ 'data-variant': 'raised', 'data-padding': 'sm' })
    expect(wrapper.findAll(':scope > *').map((e) => e.classes()[0])).toEqual([
      'y-card__media',
      'y-card__head',
      'y-card__body',
      'y-card__footer',
    ])
  })
})

describe('YPanel', () => {
  it('draws a header only when it has something to head', () => {
    expect(mount(YPanel, { slots: { default: 'x' } }).find('.y-panel__header').exists()).toBe(false)
    const wrapper = mount(YPanel, { props: { title: 'Engine', eyebrow: 'studio' }, slots: { actions: '<button>Go</button>' } })
    expect(wrapper.get('h3.y-panel__title').text()).toBe('Engine')
    expect(wrapper.get('.y-panel__eyebrow').text()).toBe('studio')
    expect(wrapper.find('.y-panel__body').exists()).toBe(false)
    expect(wrapper.classes()).toContain('y-glass')
  })
})

describe('YCol', () => {
  it('writes each valid breakpoint value for the style sheet and drops invalid ones', () => {
    const col = mount(YCol, { props: { cols: 12, md: 6, lg: 'auto', offsetSm: 2, xl: 13 } })
    expect(col.attributes()).toMatchObject({ 'data-span': '12', 'data-span-md': '6', 'data-span-lg': 'auto', 'data-offset-sm': '' })
    expect(col.attributes('data-span-xl')).toBeUndefined()
    const style = (col.element as HTMLElement).style
    expect([style.getPropertyValue('--_span'), style.getPropertyValue('--_span-md'), style.getPropertyValue('--_offset-sm')]).toEqual([
      '12',
      '6',
      '2',
    ])
  })
})

describe('YGrid', () => {
  it.each([
    ['none', '0px'],
    [2, 'var(--y-sp-2)'],
  ] as const)('gutter %s is %s', (gutter, value) => {
    const grid = mount(YGrid, { props: { gutter } })
    expect((grid.element as HTMLElement).style.getPropertyValue('--y-grid-gutter')).toBe(value)
  })
})

describe('YDivider', () => {
  it('is a separator unless decorative, with an optional label between two lines', () => {
    const divider = mount(YDivider, { props: { orientation: 'vertical' } })
    expect(divider.attributes()).toMatchObject({ role: 'separator', 'aria-orientation': 'vertical' })
    expect(mount(YDivider, { props: { decorative: true } }).attributes('role')).toBe('none')
    const labelled = mount(YDivider, { slots: { default: 'or' } })
    expect(labelled.findAll('.y-divider__line')).toHaveLength(2)
    expect(labelled.get('.y-divider__label').text()).toBe('or')
  })
})
