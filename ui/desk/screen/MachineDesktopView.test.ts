import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import type { LaneOps } from '../consoleClient'
import { NO_DESKTOP, useMachineWindowStore } from '../machineWindow'
import { deskWindow, fakeDeskSession, type FakeDeskSession } from '../session/testing'
import MachineDesktopView from './MachineDesktopView.vue'
import { CONTENT_STUBS, withSession } from './testing'

let wrapper: VueWrapper | null = null

beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  vi.useRealTimers()
})

/** Lane operations whose polls hang unless a test hands them answers. */
function lanes(polls: Array<() => Promise<unknown>> = []) {
  return {
    open: vi.fn(async () => ({ console: 'c1', cursor: 0 })),
    input: vi.fn(async () => null),
    poll: vi.fn(() => (polls.shift() ?? (() => new Promise(() => {})))()),
    close: vi.fn(async () => null),
  } satisfies LaneOps
}

async function mountView(query: string, ops: LaneOps, props: Record<string, unknown> = {}, session: FakeDeskSession = fakeDeskSession({ on: false })) {
  useMachineWindowStore().init(query, ops)
  const { created, provide } = withSession(session)
  wrapper = mount(MachineDesktopView, { props, global: { provide, stubs: CONTENT_STUBS }, attachTo: document.body })
  await flushPromises()
  return { wrapper, created, session }
}

describe('the machine desktop view', () => {
  it('explains a machine without the desktop, opens no console and closes the window when asked', async () => {
    const ops = lanes()
    const closeWindow = vi.fn()
    const { wrapper } = await mountView('?service=s&name=Build%20box&desktop=0', ops, { closeWindow })
    const main = wrapper.get('main')
    expect(main.attributes('data-phase')).toBe('no-desktop')
    expect(main.get('h1').text()).toBe('Build box')
    expect(main.get('[role="alert"]').text()).toBe(NO_DESKTOP)
    expect(wrapper.find('.desk-screen').exists()).toBe(false)
    expect(wrapper.findAll('button').map((button) => button.text())).toEqual(['Close this window', 'Close'])
    expect(ops.open).not.toHaveBeenCalled()

    await wrapper.get('.machine-desktop__notice button').trigger('click')
    await flushPromises()
    expect(closeWindow).toHaveBeenCalledOnce()
  })

  it('offers "Open it again" when the console ended, and opens a fresh console and desk', async () => {
    const ops = lanes([async () => ({ ended: true, sentence: 'The machine stopped.' })])
    const { wrapper } = await mountView('?service=s&name=Build%20box&desktop=1', ops)
    expect(wrapper.get('main').attributes('data-phase')).toBe('ended')
    expect(wrapper.get('[role="alert"]').text()).toBe('The machine stopped.')
    await wrapper.findAll('.machine-desktop__notice button').find((button) => button.text() === 'Open it again')!.trigger('click')
    await flushPromises()
    expect(ops.open).toHaveBeenCalledTimes(2)
    expect(wrapper.get('main').attributes('data-phase')).toBe('open')
    expect(wrapper.get('.desk-screen').attributes('aria-label')).toBe("Build box's desktop")
  })

  it('shows the desk, and when it is closed on another screen says so and offers to open it after two seconds', async () => {
    const { wrapper, created, session } = await mountView('?service=s&name=Build%20box&desktop=1', lanes())
    expect(session.callsOf('openDesktop')).toEqual([[{ arriving: true }]])
    session.state.on = true
    created.options!.onDesk!(true)
    await nextTick()
    expect(wrapper.find('.machine-desktop__banner').exists()).toBe(false)

    session.state.on = false
    created.options!.onDesk!(false)
    await nextTick()
    expect(wrapper.get('.machine-desktop__banner').text()).toBe('The desktop was closed on another screen.Show the desktop')
    expect(wrapper.find('.desk-screen__idle button').exists()).toBe(false)
    vi.advanceTimersByTime(2_000)
    await nextTick()
    const idle = wrapper.get('.desk-screen__idle')
    expect(idle.text()).toContain('The desktop is off.')
    await idle.get('button').trigger('click')
    await wrapper.get('.machine-desktop__banner button').trigger('click')
    expect(session.callsOf('openDesktop')).toEqual([[{ arriving: true }], [undefined], [undefined]])
  })

  it('asks the desk for the desktop again when the machine restarted', async () => {
    const ops = lanes([async () => ({ restarted: true, cursor: 1 })])
    const { wrapper, session } = await mountView('?service=s&name=Build%20box&desktop=1', ops)
    expect(wrapper.get('.machine-desktop__banner').text()).toBe('The machine restarted. Its disk is intact; its memory was cleared.')
    expect(session.callsOf('openDesktop')).toEqual([[{ arriving: true }], [undefined]])
  })

  it('keeps its corner with the close and full-screen buttons in the desk, outside the windows\' layer', async () => {
    const closeWindow = vi.fn()
    const toggleFullscreen = vi.fn()
    const session = fakeDeskSession({ windows: { 1: deskWindow({ id: 1, kind: 'fb', state: 'full' }) } })
    const { wrapper } = await mountView('?service=s&name=Build%20box&desktop=1', lanes(), { closeWindow, toggleFullscreen }, session)
    const corner = wrapper.get('.desk-screen__corner')
    expect(wrapper.get('.desk-screen').element.contains(corner.element)).toBe(true)
    expect(wrapper.get('.desk-screen__windows').element.contains(corner.element)).toBe(false)
    await corner.get('button[aria-label="Close Build box"]').trigger('click')
    await flushPromises()
    expect(closeWindow).toHaveBeenCalledOnce()
    await corner.findAll('button').find((button) => button.text() === 'Full screen')!.trigger('click')
    expect(toggleFullscreen).toHaveBeenCalledOnce()
  })
})
