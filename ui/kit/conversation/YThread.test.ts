import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import { mount } from '@vue/test-utils'
import YThread from './YThread.vue'

interface Msg {
  id: string
  text: string
  timestamp?: Date
}

const messages = (from: number, count: number): Msg[] =>
  Array.from({ length: count }, (_, i) => ({ id: `m${from + i}`, text: `message ${from + i}` }))

const ROW_HEIGHT = 100
const VIEW_HEIGHT = 200

/** Gives the scroller a geometry: each row is 100px high, the view 200px. */
function withGeometry(element: HTMLElement) {
  let top = 0
  Object.defineProperties(element, {
    scrollHeight: { configurable: true, get: () => element.querySelectorAll('.y-thread__row').length * ROW_HEIGHT },
    clientHeight: { configurable: true, get: () => VIEW_HEIGHT },
    scrollTop: {
      configurable: true,
      get: () => top,
      set: (value: number) => (top = Math.max(0, Math.min(value, element.scrollHeight - VIEW_HEIGHT))),
    },
  })
  element.scrollTo = ((options: ScrollToOptions) => (element.scrollTop = options.top ?? 0)) as typeof element.scrollTo
}

function mountThread(props: Record<string, unknown> = {}) {
  const wrapper = mount(YThread, {
    props: { items: messages(1, 5), label: 'Conversation', ...props } as never,
    slots: { item: ({ item }: { item: unknown }) => h('p', (item as Msg).text) },
    attachTo: document.body,
  })
  const scroller = wrapper.get('[role="log"]').element as HTMLElement
  withGeometry(scroller)
  return { wrapper, scroller }
}

const status = (wrapper: ReturnType<typeof mountThread>['wrapper']) =>
  wrapper.get('[role="status"]').text().replace('\u200b', '')

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('YThread announcements', () => {
  it('announces a burst of ten items once, with the count', async () => {
    const { wrapper } = mountThread()
    const items = messages(1, 5)
    for (const n of [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]) {
      await wrapper.setProps({ items: [...items, ...messages(6, n)] })
    }
    expect(status(wrapper)).toBe('')
    await vi.advanceTimersByTimeAsync(500)
    expect(status(wrapper)).toBe('10 new messages')

    // The same text again is still read: every second one carries an invisible mark.
    await wrapper.setProps({ items: [...items, ...messages(6, 20)] })
    await vi.advanceTimersByTimeAsync(500)
    expect(wrapper.get('[role="status"]').text()).toBe('10 new messages\u200b')
  })

  it('holds announcements while streaming and makes them when streaming ends', async () => {
    const { wrapper } = mountThread({ streaming: true })
    expect(wrapper.get('[role="log"]').attributes('aria-busy')).toBe('true')
    await wrapper.setProps({ items: [...messages(1, 5), ...messages(6, 1)] })
    await vi.advanceTimersByTimeAsync(2000)
    expect(status(wrapper)).toBe('')
    await wrapper.setProps({ streaming: false })
    await vi.advanceTimersByTimeAsync(500)
    expect(status(wrapper)).toBe('1 new message')
  })
})

describe('YThread following', () => {
  it('stops following when scrolled up 10px, counts new items in its pill, and jumps back', async () => {
    const { wrapper, scroller } = mountThread()
    expect(wrapper.find('.y-thread__jump').exists()).toBe(false)
    scroller.scrollTop = 300 // at the bottom: 5 rows × 100 − 200
    await wrapper.get('[role="log"]').trigger('scroll')
    scroller.scrollTop = 290
    await wrapper.get('[role="log"]').trigger('scroll')
    expect(wrapper.emitted('update:follow')).toEqual([[false]])
    expect(wrapper.get('.y-thread__jump').text()).toBe('▼ Jump to latest')

    await wrapper.setProps({ items: [...messages(1, 5), ...messages(6, 3)] })
    expect(wrapper.get('.y-thread__jump').text()).toBe('▼ Jump to latest · 3 new')
    expect(scroller.scrollTop).toBe(290)

    await wrapper.get('.y-thread__jump').trigger('click')
    await vi.advanceTimersByTimeAsync(0)
    expect(wrapper.emitted('update:follow')).toEqual([[false], [true]])
    expect(wrapper.find('.y-thread__jump').exists()).toBe(false)
    expect(scroller.scrollTop).toBe(8 * ROW_HEIGHT - VIEW_HEIGHT)
  })

  it('keeps the newest item in view while following', async () => {
    const { wrapper, scroller } = mountThread()
    await wrapper.setProps({ items: messages(1, 9) })
    await vi.advanceTimersByTimeAsync(0)
    expect(scroller.scrollTop).toBe(9 * ROW_HEIGHT - VIEW_HEIGHT)
  })

  it('keeps the same message in place when older items come in front, and says nothing', async () => {
    const { wrapper, scroller } = mountThread({ follow: false, hasMore: true })
    scroller.scrollTop = 150
    await wrapper.setProps({ items: [...messages(-2, 3), ...messages(1, 5)] })
    await vi.advanceTimersByTimeAsync(1000)
    expect(scroller.scrollTop).toBe(450)
    expect(status(wrapper)).toBe('')
    expect(wrapper.find('.y-thread__jump').text()).toBe('▼ Jump to latest')
  })

  it('emits reach-top once near the top, again only after leaving it or a new count', async () => {
    const { wrapper, scroller } = mountThread({ follow: false, hasMore: true, items: messages(1, 10) })
    const log = wrapper.get('[role="log"]')
    for (const top of [500, 100, 50]) {
      scroller.scrollTop = top
      await log.trigger('scroll')
    }
    expect(wrapper.emitted('reach-top')).toHaveLength(1)
    scroller.scrollTop = 300
    await log.trigger('scroll')
    scroller.scrollTop = 120
    await log.trigger('scroll')
    expect(wrapper.emitted('reach-top')).toHaveLength(2)
  })
})

describe('YThread rows', () => {
  it('draws day dividers, the unread separator, and finds rows by key', async () => {
    vi.setSystemTime(new Date(2025, 5, 15, 12, 0))
    const items = [
      { id: 'a', text: 'old', timestamp: new Date(2024, 11, 31, 9, 0) },
      { id: 'b', text: 'today', timestamp: new Date(2025, 5, 15, 9, 0) },
      { id: 'c', text: 'later today', timestamp: new Date(2025, 5, 15, 10, 0) },
    ]
    const { wrapper } = mountThread({ items, unreadKey: 'c' })
    const separators = wrapper.findAll('[role="separator"]').map((s) => s.attributes('aria-label'))
    expect(separators).toEqual(['Tuesday, Dec 31, 2024', 'Today', 'New messages'])
    const thread = wrapper.vm as unknown as { scrollToKey(key: string): boolean }
    expect(thread.scrollToKey('b')).toBe(true)
    expect(thread.scrollToKey('zz')).toBe(false)
  })

  it('shows the empty slot without items, unless a tail is given', () => {
    const empty = mount(YThread, { props: { items: [], label: 'Chat' }, slots: { empty: 'Say hello' } })
    expect(empty.text()).toBe('Say hello')
    const typing = mount(YThread, {
      props: { items: [], label: 'Chat' },
      slots: { empty: 'Say hello', tail: 'typing…' },
    })
    expect(typing.text()).toBe('typing…')
  })
})
