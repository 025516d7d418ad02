import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { defineComponent, h, type Component } from 'vue'
import { installFakeShell, removeFakeShell } from '@/ipc/testing'

const stubPage = (name: string) => defineComponent({ setup: () => () => h('p', { class: name }, name) })
// Both pages are stand-ins, so the test waits for every page it shows and
// nothing is still loading when it ends.
const loadMachines = vi.fn(async () => ({ default: stubPage('machines-view') as Component }))
const loadStatus = vi.fn(async () => ({ default: stubPage('status-view') as Component }))

vi.mock('@/views/manifest', async (actual) => {
  const real = await actual<typeof import('@/views/manifest')>()
  return {
    ...real,
    pageRow: (id: unknown) => {
      const row = real.pageRow(id)
      if (row?.id === 'machines') return { ...row, view: loadMachines }
      if (row?.id === 'status') return { ...row, view: loadStatus }
      return row
    },
  }
})

const { pageFor } = await import('./pages')

describe('the stage', () => {
  it('loads a page when it is first shown, once', async () => {
    installFakeShell()
    const pinia = createPinia()
    const show = (id: string) =>
      mount(defineComponent({ setup: () => () => h(pageFor(id)!) }), { global: { plugins: [pinia] } })

    expect(pageFor('nonsense')).toBeNull()
    const machines = pageFor('machines')
    const status = show('status')
    await vi.waitFor(() => expect(status.find('.status-view').exists()).toBe(true), { timeout: 30_000 })
    expect(loadMachines).not.toHaveBeenCalled()
    expect(pageFor('machines')).toBe(machines)

    const first = show('machines')
    await vi.waitFor(() => expect(first.find('.machines-view').exists()).toBe(true), { timeout: 30_000 })
    first.unmount()
    const second = show('machines')
    await vi.waitFor(() => expect(second.find('.machines-view').exists()).toBe(true), { timeout: 30_000 })
    expect(loadMachines).toHaveBeenCalledTimes(1)
    status.unmount()
    second.unmount()
    removeFakeShell()
  })

  it('builds the first page with its chunk, and a later one in a task after the next frame', async () => {
    vi.resetModules()
    const fresh = (await import('./pages')).pageFor
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] })
    installFakeShell()
    const pinia = createPinia()
    const show = (id: string) => mount(defineComponent({ setup: () => () => h(fresh(id)!) }), { global: { plugins: [pinia] } })
    try {
      const status = show('status')
      await flushPromises()
      expect(status.find('.status-view').exists()).toBe(true)

      const machines = show('machines')
      await flushPromises()
      expect(machines.find('.machines-view').exists()).toBe(false)
      vi.advanceTimersToNextFrame()
      await flushPromises()
      expect(machines.find('.machines-view').exists()).toBe(false)
      vi.advanceTimersByTime(1)
      await flushPromises()
      expect(machines.find('.machines-view').exists()).toBe(true)
      status.unmount()
      machines.unmount()
    } finally {
      vi.useRealTimers()
      removeFakeShell()
    }
  })
})
