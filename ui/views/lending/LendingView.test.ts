import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { useConnectionStore } from '@/stores'
import { usePageStrip } from '@/views/shared/usePageStrip'
import LendingView from './LendingView.vue'

let fake: FakeShell
let wrapper: VueWrapper | null = null

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  removeFakeShell()
})

describe('Lending page', () => {
  it('shows only the service-down state while the service is unreachable, and loads nothing', async () => {
    wrapper = mount(LendingView)
    await flushPromises()
    expect(wrapper.get('h1').text()).toBe('Lending')
    expect(wrapper.text()).toContain('Service not running')
    expect(wrapper.find('[data-testid="compute-panel"]').exists()).toBe(false)
    expect(fake.calls.filter((c) => /^(net|serve|models|pool)_/.test(c.cmd))).toEqual([])
    expect(usePageStrip().strip.value).toBe('Service not running')
  })

  it('loads its cards when the service comes back, and clears the strip when left', async () => {
    fake.reply('get_status', { enrolled: true })
    fake.reply('net_get', { config: { enabled: false }, detected: { cpu_cores: 4, memory_bytes: 0 } })
    fake.reply('serve_get', { config: { enabled: false } })
    fake.reply('models_list', { config: { disk_budget_bytes: 0 } })
    fake.reply('models_available', { refs: [] })
    fake.reply('pool_get', {})
    wrapper = mount(LendingView)
    await flushPromises()
    useConnectionStore().setBridgeState('connected')
    await flushPromises()
    for (const cmd of ['net_get', 'serve_get', 'models_list', 'models_available', 'pool_get']) {
      expect(fake.callsOf(cmd)).toHaveLength(1)
    }
    expect(usePageStrip().strip.value).toBe('Compute off · Hosting off')
    wrapper.unmount()
    wrapper = null
    expect(usePageStrip().strip.value).toBe('')
  })
})
