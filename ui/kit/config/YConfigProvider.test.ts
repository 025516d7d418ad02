import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import { DialogContent, DialogPortal, DialogRoot, DialogTitle } from 'reka-ui'
import YConfigProvider from './YConfigProvider.vue'
import { installTokenSheet, token } from '../styles/testing'

let removeSheet: () => void
const mounted: VueWrapper[] = []

beforeEach(() => {
  removeSheet = installTokenSheet()
})
afterEach(() => {
  mounted.splice(0).forEach((w) => w.unmount())
  removeSheet()
})

function mountProvider(props: Record<string, unknown> = {}, slot?: () => unknown) {
  const wrapper = mount(YConfigProvider, {
    props,
    slots: slot ? { default: slot } : undefined,
    attachTo: document.body,
  })
  mounted.push(wrapper)
  return wrapper
}

function root(wrapper: VueWrapper): HTMLElement {
  return wrapper.get('.y-app').element as HTMLElement
}

describe('YConfigProvider attributes', () => {
  it('writes only the root class and the direction when every setting is at its default', () => {
    const el = root(mountProvider())
    expect(el.getAttributeNames().sort()).toEqual(['class', 'dir'])
    expect(el.className).toBe('y-app')
    expect(el.getAttribute('dir')).toBe('ltr')
  })

  it.each([
    ['scheme', 'phosphor', 'data-y-theme', 'phosphor'],
    ['shape', 'chamfer', 'data-y-shape', 'chamfer'],
    ['density', 'compact', 'data-y-density', 'compact'],
    ['font', 'plex', 'data-y-font', 'plex'],
    ['text', 'lg', 'data-y-text', 'lg'],
    ['highContrast', true, 'data-y-contrast', 'high'],
    ['dir', 'rtl', 'dir', 'rtl'],
  ])('maps %s=%s to %s', (setting, value, attribute, written) => {
    expect(root(mountProvider({ [setting]: value })).getAttribute(attribute)).toBe(written)
  })

  it.each([
    ['scheme', 'cyan', 'data-y-theme'],
    ['shape', 'glass', 'data-y-shape'],
    ['density', 'cozy', 'data-y-density'],
    ['highContrast', false, 'data-y-contrast'],
  ])('writes no attribute for the default %s', (setting, value, attribute) => {
    expect(root(mountProvider({ [setting]: value })).hasAttribute(attribute)).toBe(false)
  })

  it('writes an unknown value unchanged and keeps the default tokens', () => {
    const el = root(mountProvider({ scheme: 'ultraviolet' }))
    expect(el.getAttribute('data-y-theme')).toBe('ultraviolet')
    expect(token(el, '--y-accent')).toBe('#4ddcdc')
  })

  it('switches the attribute when a setting changes', async () => {
    const wrapper = mountProvider({ scheme: 'amber' })
    await wrapper.setProps({ scheme: 'cyan' })
    expect(root(wrapper).hasAttribute('data-y-theme')).toBe(false)
    await wrapper.setProps({ scheme: 'ice' })
    expect(token(root(wrapper), '--y-accent')).toBe('#a8d8ff')
  })
})

describe('YConfigProvider tokens', () => {
  it('resolves the pages’ setting: phosphor accent, chamfer radius, compact controls and spacing', () => {
    const el = root(mountProvider({ scheme: 'phosphor', shape: 'chamfer', density: 'compact' }))
    expect(token(el, '--y-accent')).toBe('#4dfa9e')
    expect(token(el, '--y-focus')).toBe('#4dfa9e')
    expect(token(el, '--y-r')).toBe('2px')
    expect(token(el, '--y-control-h')).toBe('28px')
    expect([1, 2, 3, 4, 5, 6, 7].map((n) => token(el, `--y-sp-${n}`))).toEqual(
      ['3px', '6px', '9px', '12px', '18px', '24px', '32px'],
    )
  })

  it('lets a nested provider start from the default scheme and density but keep font set and text scale', () => {
    const wrapper = mountProvider({ scheme: 'phosphor', density: 'compact', font: 'plex', text: 'sm' }, () =>
      h(YConfigProvider, { class: 'inner' }, () => h('span', 'inside')),
    )
    const inner = wrapper.get('.inner').element
    expect(token(inner, '--y-accent')).toBe('#4ddcdc')
    expect(token(inner, '--y-control-h')).toBe('34px')
    expect(token(inner, '--y-font-mono')).toMatch(/^'IBM Plex Mono'/)
    expect(token(inner, '--y-fs-body')).toBe('calc(12px * 0.9)')
  })

  it('lets a nested provider set its own scheme', () => {
    const wrapper = mountProvider({ scheme: 'phosphor' }, () =>
      h(YConfigProvider, { class: 'inner', scheme: 'magenta' }, () => 'x'),
    )
    expect(token(wrapper.get('.inner').element, '--y-accent')).toBe('#ee6ad4')
  })

  it('hands the outer direction to a nested provider that sets none', () => {
    const wrapper = mountProvider({ dir: 'rtl' }, () => h(YConfigProvider, { class: 'inner' }, () => 'x'))
    expect(wrapper.get('.inner').attributes('dir')).toBe('rtl')
  })
})

describe('YConfigProvider overlays', () => {
  it('places an overlay inside its own root, where the provider’s scheme applies', async () => {
    const Overlay = defineComponent(() => () =>
      h(DialogRoot, { open: true }, () =>
        h(DialogPortal, () => h(DialogContent, { class: 'probe' }, () => h(DialogTitle, () => 'Dialog'))),
      ),
    )
    const wrapper = mountProvider({ scheme: 'amber' }, () => h(Overlay))
    await nextTick()
    await nextTick()
    const probe = document.querySelector('.probe')
    expect(probe).not.toBeNull()
    expect(probe!.closest('[data-y-theme]')).toBe(root(wrapper))
    expect(token(root(wrapper), '--y-accent')).toBe('#ffb84d')
  })
})
