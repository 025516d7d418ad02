import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { useFakeMedia } from '../shared/testing'
import YAppShell from './YAppShell.vue'
import YAppTile from './YAppTile.vue'
import YDock from './YDock.vue'
import YDockBar from './YDockBar.vue'
import YHomeWidget from './YHomeWidget.vue'

enableAutoUnmount(afterEach)
useFakeMedia()

const quietWarnings = () => vi.spyOn(console, 'warn').mockImplementation(() => {})
describe('YAppShell', () => {
  it('draws only the regions it is given, named, with a skip link that focuses the main region', async () => {
    const wrapper = mount(YAppShell, {
      props: { asideLabel: 'Details' },
      slots: { default: 'body', nav: 'links', aside: 'more' },
      attachTo: document.body,
    })
    expect(wrapper.find('header').exists()).toBe(false)
    expect(wrapper.find('footer').exists()).toBe(false)
    expect(wrapper.findAll('aside').map((a) => a.attributes('aria-label'))).toEqual(['Primary', 'Details'])
    const main = wrapper.get('main')
    expect(main.attributes('id')).toMatch(/^y-app-shell-main-\d+$/)
    expect(main.attributes('tabindex')).toBe('-1')

    const skip = wrapper.get('a.y-app-shell__skip')
    expect(wrapper.element.firstElementChild).toBe(skip.element)
    expect(skip.text()).toBe('Skip to content')
    expect(skip.attributes('href')).toBe(`#${main.attributes('id')}`)
    await skip.trigger('click')
    expect(document.activeElement).toBe(main.element)
  })

  it('shows a same-origin wallpaper as an image element, never in style text', () => {
    const wrapper = mount(YAppShell, { props: { wallpaper: 'wall.png', scanlines: true } })
    expect(wrapper.get('img.y-app-shell__wallpaper').attributes('src')).toBe('wall.png')
    expect(wrapper.html()).not.toMatch(/url\(/)
    expect(wrapper.find('.y-app-shell__veil').exists()).toBe(true)
    expect(wrapper.find('.y-app-shell__scanlines').exists()).toBe(true)
  })

  it.each(['https://elsewhere.example/w.png', '//elsewhere.example/x") ; background: url("y'])(
    'drops the wallpaper %j with a warning',
    (wallpaper) => {
      const warn = quietWarnings()
      const wrapper = mount(YAppShell, { props: { wallpaper } })
      expect(wrapper.find('img').exists()).toBe(false)
      expect(wrapper.attributes('data-wallpaper')).toBeUndefined()
      expect(warn).toHaveBeenCalledTimes(1)
      expect(String(warn.mock.calls[0][0])).toMatch(/^\[YAppShell\] image source .* is not same-origin, data: or blob:/)
    },
  )
})

describe('YAppTile', () => {
  it('draws the label, the monogram and a hover card linked by description', () => {
    const wrapper = mount(YAppTile, { props: { label: 'terminal', description: 'a shell', size: 60 } })
    const button = wrapper.get('button')
    expect(button.attributes('aria-label')).toBe('terminal')
    expect(wrapper.get('.y-app-tile__monogram').text()).toBe('T')
    const card = wrapper.get('[role="tooltip"]')
    expect(button.attributes('aria-describedby')).toBe(card.attributes('id'))
    expect(card.text()).toContain('a shell')
    expect((wrapper.element as HTMLElement).style.getPropertyValue('--y-app-tile-size')).toBe('60px')
    button.trigger('click')
    expect(wrapper.emitted('click')).toHaveLength(1)
  })

  it('ignores clicks while offline and says so in its hover card', async () => {
    const wrapper = mount(YAppTile, { props: { label: 'Files', offline: true } })
    await wrapper.get('button').trigger('click')
    expect(wrapper.emitted('click')).toBeUndefined()
    expect(wrapper.get('button').attributes('aria-disabled')).toBe('true')
    expect(wrapper.get('[role="tooltip"]').text()).toContain('offline · not responding')
    expect(wrapper.find('.y-app-tile__dot').exists()).toBe(true)
  })

  it('falls back to the monogram when its icon fails or comes from elsewhere', async () => {
    const wrapper = mount(YAppTile, { props: { label: 'Files', icon: 'icons/files.png', monogram: 'Fi' } })
    await wrapper.get('img').trigger('error')
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.get('.y-app-tile__monogram').text()).toBe('Fi')

    const warn = quietWarnings()
    const far = mount(YAppTile, { props: { label: 'Files', icon: 'https://elsewhere.example/f.png' } })
    expect(far.find('img').exists()).toBe(false)
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[YAppTile\] /)
  })
})

describe('YDock and YDockBar', () => {
  it('are named navigation regions, fixed when asked', () => {
    const dock = mount(YDock, { props: { fixed: true } })
    expect(dock.get('nav').attributes('aria-label')).toBe('Dock')
    expect(dock.attributes('data-fixed')).toBe('')
    const bar = mount(YDockBar, { props: { bottom: 30 } })
    expect(bar.attributes()).toMatchObject({ 'aria-label': 'Applications', 'data-fixed': '' })
    expect((bar.element as HTMLElement).style.getPropertyValue('--_bottom')).toBe('30px')
  })
})

describe('YHomeWidget', () => {
  it('in the error state shows "request failed" and a retry that does not open the card', async () => {
    const wrapper = mount(YHomeWidget, { props: { name: 'Mail', state: 'error', to: '#/mail' } })
    expect(wrapper.get('.y-home-widget__line').text()).toBe('request failed')
    await wrapper.get('.y-home-widget__retry').trigger('click')
    expect(wrapper.emitted('retry')).toHaveLength(1)
    expect(wrapper.emitted('open')).toBeUndefined()
  })

  it('is a link named "Open …" that opens on click, Enter or Space, but not while editing', async () => {
    const wrapper = mount(YHomeWidget, { props: { name: 'Mail', to: '#/mail' } })
    expect(wrapper.attributes()).toMatchObject({ role: 'link', tabindex: '0', 'aria-label': 'Open Mail' })
    await wrapper.trigger('click')
    await wrapper.trigger('keydown', { key: 'Enter' })
    await wrapper.trigger('keydown', { key: ' ' })
    expect(wrapper.emitted('open')).toHaveLength(3)
    await wrapper.setProps({ editing: true })
    expect(wrapper.attributes('role')).toBeUndefined()
    await wrapper.trigger('click')
    expect(wrapper.emitted('open')).toHaveLength(3)
  })

  it('as a command shows a separate go-to link whose click stays its own', async () => {
    const wrapper = mount(YHomeWidget, { props: { name: 'Build', commandable: true, href: 'https://ci.example/run' } })
    expect(wrapper.attributes()).toMatchObject({ role: 'button', 'aria-label': 'Command Build' })
    const go = wrapper.get('.y-home-widget__go')
    expect(go.attributes()).toMatchObject({ href: 'https://ci.example/run', 'aria-label': 'Go to Build', title: 'go to build' })
    await go.trigger('click')
    expect(wrapper.emitted('command')).toBeUndefined()
    await wrapper.trigger('click')
    expect(wrapper.emitted('command')).toHaveLength(1)
  })

  it.each([
    [150, '99+'],
    [99, '99'],
    [0, null],
  ])('shows a badge of %s as %s', (badge, shown) => {
    const wrapper = mount(YHomeWidget, { props: { name: 'Mail', badge, metaText: 'quiet' } })
    const text = wrapper.find('.y-home-widget__badge')
    expect(text.exists() ? text.text() : null).toBe(shown)
    expect(wrapper.find('.y-home-widget__meta').exists()).toBe(shown === null)
  })

  it('offers sign-in only through a guarded link', () => {
    const safe = mount(YHomeWidget, { props: { name: 'Mail', state: 'signed-out', href: 'https://kelmar.example/in' } })
    expect(safe.get('.y-home-widget__sign-in').attributes('href')).toBe('https://kelmar.example/in')
    expect(safe.get('.y-home-widget__sign-in').text()).toBe('sign in →')

    const warn = quietWarnings()
    const unsafe = mount(YHomeWidget, { props: { name: 'Mail', state: 'signed-out', href: 'javascript:alert(1)' } })
    expect(unsafe.find('a').exists()).toBe(false)
    expect(unsafe.get('.y-home-widget__line').text()).toBe('not signed in')
    expect(unsafe.attributes('role')).toBeUndefined()
    expect(String(warn.mock.calls[0][0])).toMatch(/^\[YHomeWidget\] /)
  })

  it.each([
    ['loading', ['loading…']],
    ['empty', ['nothing to report']],
    ['offline', ['offline', 'no data to show']],
  ])('in the %s state shows %j', (state, lines) => {
    const wrapper = mount(YHomeWidget, { props: { name: 'Mail', state: state as 'loading' } })
    expect(wrapper.findAll('.y-home-widget__line').map((l) => l.text())).toEqual(lines)
  })
})
