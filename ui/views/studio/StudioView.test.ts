import { describe, expect, it, vi } from 'vitest'
import { useViewTests } from '@/views/testing'
import StudioView from './StudioView.vue'

const view = useViewTests()
const fake = view.fake

describe('StudioView', () => {
  it('draws its tabs and the engine at once, and the chosen panel once the first frame is drawn', async () => {
    view.reach()
    fake.reply('studio_models', { chat: [{ name: 'small', digest: 'd1' }], pictures: [], decision: [] })
    fake.reply('studio_engine', { installed: true, state: 'idle', slots: {} })
    fake.reply('studio_runs', [])
    const wrapper = view.mount(StudioView)
    expect(wrapper.findAll('[role="tab"]').map((tab) => tab.text())).toEqual(['Chat', 'Pictures', 'Decisions'])
    expect(wrapper.find('.engine-card').exists()).toBe(true)
    expect(wrapper.find('.chat-panel').exists()).toBe(false)
    // The models are asked for with the page, not with the panel.
    expect(fake.callsOf('studio_models')).toHaveLength(1)
    await vi.waitFor(() => expect(wrapper.find('.chat-panel .y-select__value').text()).toContain('small'))
  })
})
