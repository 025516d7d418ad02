import { describe, expect, it } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { flushPromises } from '@/ipc/testing'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { useViewTests } from '@/views/testing'
import LendingView from './LendingView.vue'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null


describe('Lending page', () => {
  it('shows only the service-down state while the service is unreachable, and loads nothing', async () => {
    wrapper = view.mount(LendingView, { attachTo: null })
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
    wrapper = view.mount(LendingView, { attachTo: null })
    await flushPromises()
    view.reach()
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
