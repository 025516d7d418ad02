import { describe, expect, it, vi } from 'vitest'
import { deferred, flushPromises } from '@/ipc/testing'
import { useViewTests } from '@/views/testing'
import ChatPanel from './ChatPanel.vue'
import DecisionsPanel from './DecisionsPanel.vue'
import PicturesPanel from './PicturesPanel.vue'
import { useStudioStore } from './studioStore'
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

describe('the tabs before the models have come', () => {
  const PANELS = [
    ['chat', ChatPanel, ['No chat models yet', "There's no chat model on this computer yet.", 'Choose a model to start a conversation.']],
    ['pictures', PicturesPanel, ['No picture models yet']],
    ['decisions', DecisionsPanel, ['No decision models yet']],
  ] as const

  it.each(PANELS)('the %s panel says the models are loading, and that there are none only once they came', async (_, panel, none) => {
    const models = deferred()
    fake.reply('studio_models', models.promise)
    const loaded = useStudioStore().loadModels()
    const wrapper = view.mount(panel)
    await flushPromises()
    for (const text of none) expect(wrapper.text()).not.toContain(text)
    expect(wrapper.text()).toContain('Loading…')

    models.resolve({ chat: [], pictures: [], decision: [] })
    await loaded
    await flushPromises()
    for (const text of none) expect(wrapper.text()).toContain(text)
    expect(wrapper.text()).not.toContain('Loading…')
  })

  it.each(PANELS)('the %s panel says why the models could not be read, not that there are none', async (_, panel, none) => {
    fake.fail('studio_models', { code: 'bridge_timeout', message: 'late' })
    await useStudioStore().loadModels()
    const wrapper = view.mount(panel)
    await flushPromises()
    for (const text of none) expect(wrapper.text()).not.toContain(text)
    expect(wrapper.text()).toContain("The kestrune service didn't answer in time. Try again in a moment.")
    expect(wrapper.text()).not.toContain('Loading…')
  })
})
