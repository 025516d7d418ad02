import { afterEach, describe, expect, it, vi } from 'vitest'
import { deferred } from '@/ipc/testing'
import { useNavStore } from '@/stores'
import { useViewTests } from '@/views/testing'
import { frameScheduler } from './batch'
import LabErrorNote from './LabErrorNote.vue'
import { mapLabError } from './labError'

const view = useViewTests()
const fake = view.fake

afterEach(() => {
  vi.useRealTimers()
})

const note = (code: string) => view.mount(LabErrorNote, { props: { error: mapLabError(code, '') }, attachTo: null })

describe('LabErrorNote', () => {
  it.each([
    ['capability_disabled', 'Go to Plug-ins', 'plugins', 'quillmar'],
    ['not_enrolled', 'Go to This computer', 'status', null],
    ['model_not_found', 'Get models', 'donation', null],
  ])('%s offers "%s", which opens %s', async (code, label, page, plugin) => {
    const wrapper = note(code)
    const button = wrapper.get('button')
    expect(button.text()).toBe(label)
    await button.trigger('click')
    const nav = useNavStore()
    expect(nav.activeTab).toBe(page)
    expect(nav.highlightedPlugin).toBe(plugin)
  })

  it('restarts the service through the service-control store, loading meanwhile', async () => {
    const started = deferred()
    fake.replyWith('daemon_start', () => started.promise).reply('daemon_status', { reachable: true, installed: true })
    const wrapper = note('unknown_op')
    await wrapper.get('button').trigger('click')
    expect(fake.callsOf('daemon_start')).toHaveLength(1)
    expect(wrapper.get('button').attributes('aria-busy')).toBe('true')
    started.resolve(null)
    await vi.waitFor(() => expect(wrapper.get('button').attributes('aria-busy')).toBeUndefined(), { timeout: 30_000 })
  })

  it('offers nothing for an error without a remedy, and is an alert', () => {
    const wrapper = note('bridge_timeout')
    expect(wrapper.find('button').exists()).toBe(false)
    expect(wrapper.get('[role="alert"]').text()).toContain("didn't answer in time")
  })
})

describe('frameScheduler', () => {
  it('runs a callback once, whichever of the frame and the timer comes first', async () => {
    vi.useFakeTimers()
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb))
    const run = vi.fn()
    frameScheduler(100)(run)
    frames[0](0)
    await vi.advanceTimersByTimeAsync(200)
    expect(run).toHaveBeenCalledTimes(1)
    vi.unstubAllGlobals()
  })
})
