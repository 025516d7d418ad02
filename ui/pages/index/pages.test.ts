import { describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia } from 'pinia'
import { defineComponent, h, type Component } from 'vue'
import { installFakeShell, removeFakeShell } from '@/ipc/testing'

const MachinesView = defineComponent({ setup: () => () => h('p', { class: 'machines-view' }, 'the machines') })
const loadMachines = vi.fn(async () => ({ default: MachinesView as Component }))

vi.mock('@/views/manifest', async (actual) => {
  const real = await actual<typeof import('@/views/manifest')>()
  return {
    ...real,
    pageRow: (id: unknown) => {
      const row = real.pageRow(id)
      if (row?.id === 'machines') return { ...row, view: loadMachines }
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
    show('status')
    expect(loadMachines).not.toHaveBeenCalled()
    expect(pageFor('machines')).toBe(machines)

    const first = show('machines')
    await vi.waitFor(() => expect(first.find('.machines-view').exists()).toBe(true), { timeout: 30_000 })
    first.unmount()
    await vi.waitFor(() => expect(show('machines').find('.machines-view').exists()).toBe(true), { timeout: 30_000 })
    expect(loadMachines).toHaveBeenCalledTimes(1)
    removeFakeShell()
  })
})
