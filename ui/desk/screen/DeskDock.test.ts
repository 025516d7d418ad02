import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { deskWindow } from '../session/testing'
import DeskDock from './DeskDock.vue'

let wrapper: VueWrapper | null = null

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
})

function mountDock(props: Record<string, unknown> = {}) {
  wrapper = mount(DeskDock, {
    props: {
      windows: [deskWindow({ id: 2, kind: 'fb', title: 'Paint', opened: 2 }), deskWindow({ id: 1, kind: 'tty', opened: 1 })],
      focus: 1,
      opening: [],
      ...props,
    },
    attachTo: document.body,
  })
  return wrapper
}

const labels = (dock: VueWrapper) => dock.findAll('button').map((button) => button.attributes('aria-label') ?? button.text())

describe('the dock', () => {
  it('moves the focus along its toolbar with the arrows, Home and End, keeping one tab stop', async () => {
    const dock = mountDock({ reader: false })
    expect(labels(dock)).toEqual(['Apps', 'Terminal', 'Files', 'Terminal', 'Paint', 'Full screen', 'Screen reader support in terminals'])
    const bar = dock.get('[role="toolbar"]')
    ;(dock.vm as unknown as { focus(): void }).focus()
    const focused = () => dock.findAll('button').findIndex((button) => button.element === document.activeElement)
    expect(focused()).toBe(0)
    for (const [key, at] of [
      ['ArrowRight', 1],
      ['ArrowDown', 2],
      ['End', 6],
      ['ArrowRight', 0],
      ['ArrowLeft', 6],
      ['Home', 0],
      ['ArrowUp', 6],
    ] as const) {
      await bar.trigger('keydown', { key })
      expect(focused(), key).toBe(at)
    }
    expect(dock.findAll('button[tabindex="0"]')).toHaveLength(1)
  })

  it('shows only window buttons, launches under way and full screen when read-only', () => {
    const dock = mountDock({
      readonly: true,
      fullscreen: true,
      opening: [{ name: 'notes', title: 'Notes', since: 0 }],
      windows: [deskWindow({ id: 1, kind: 'tty' }), deskWindow({ id: 3, kind: 'tty', closing: true })],
    })
    expect(labels(dock)).toEqual(['Terminal', 'Leave full screen'])
    expect(dock.get('.desk-dock__opening').text()).toBe('Opening Notes…')
  })

  it('keeps its clock current every 15 seconds', async () => {
    vi.setSystemTime(new Date(2026, 0, 5, 9, 59, 50))
    const dock = mountDock()
    const before = dock.get('time').text()
    vi.advanceTimersByTime(15_000)
    await dock.vm.$nextTick()
    expect(dock.get('time').text()).not.toBe(before)
    expect(dock.get('time').text()).toMatch(/10.00/)
  })
})
