import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { h, nextTick } from 'vue'
import YImage from './YImage.vue'
import YSkeleton from './YSkeleton.vue'
import YTimeline from './YTimeline.vue'
import YTimelineItem from './YTimelineItem.vue'

afterEach(() => vi.restoreAllMocks())

describe('YImage', () => {
  it.each([
    ['16 / 9', 1.778],
    ['4:3', 1.333],
    [' 1.5 ', 1.5],
    [2, 2],
    ['16/0', null],
    ['wide', null],
    [-1, null],
  ])('aspect ratio %j sets %s', (aspectRatio, ratio) => {
    const wrapper = mount(YImage, { props: { src: '/a.png', aspectRatio } })
    const set = (wrapper.element as HTMLElement).style.aspectRatio
    if (ratio === null) expect(set).toBe('')
    else expect(parseFloat(set)).toBeCloseTo(ratio, 3)
  })

  it('goes from loading to loaded, and back to loading for a new source', async () => {
    const wrapper = mount(YImage, { props: { src: '/a.png', alt: 'A chart', width: 200, maxHeight: '50vh' } })
    const style = (wrapper.element as HTMLElement).style
    expect([style.width, style.maxHeight]).toEqual(['200px', '50vh'])
    expect(wrapper.attributes('data-state')).toBe('loading')
    expect(wrapper.find('.y-image__placeholder .y-skeleton').exists()).toBe(true)
    expect(wrapper.get('img').attributes('loading')).toBe('lazy')
    await wrapper.get('img').trigger('load')
    expect(wrapper.attributes('data-state')).toBe('loaded')
    expect(wrapper.emitted('load')).toHaveLength(1)
    await wrapper.setProps({ src: './b.png' })
    expect(wrapper.attributes('data-state')).toBe('loading')
  })

  it('on error shows the error glyph named by alt, and hides the failed image', async () => {
    const wrapper = mount(YImage, { props: { src: 'blob:http://localhost:3000/x', alt: 'Photo', eager: true } })
    expect(wrapper.get('img').attributes('loading')).toBe('eager')
    await wrapper.get('img').trigger('error')
    expect(wrapper.attributes('data-state')).toBe('error')
    expect(wrapper.get('.y-image__error').attributes()).toMatchObject({ role: 'img', 'aria-label': 'Photo' })
    expect(wrapper.get('img').attributes('aria-hidden')).toBe('true')
    expect(wrapper.emitted('error')).toHaveLength(1)
  })

  it.each(['https://cdn.example/a.png', 'http://evil.example/a.png', 'file:///etc/passwd'])(
    'never loads %j, shows the error state and warns about the content-security policy',
    async (src) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
      const wrapper = mount(YImage, { props: { src } })
      await nextTick()
      expect(wrapper.find('img').exists()).toBe(false)
      expect(wrapper.attributes('data-state')).toBe('error')
      expect(wrapper.get('.y-image__error').attributes('aria-hidden')).toBe('true')
      expect(String(warn.mock.calls[0][0])).toMatch(/^\[YImage\] .*content-security policy/)
    },
  )
})

describe('YSkeleton', () => {
  it('draws lines of text, a block or a circle, hidden from assistive technology', () => {
    const text = mount(YSkeleton, { props: { lines: 4 } })
    expect(text.attributes('aria-hidden')).toBe('true')
    expect(text.findAll('.y-skeleton__line')).toHaveLength(4)
    expect(mount(YSkeleton, { props: { variant: 'circle' } }).findAll('.y-skeleton__bone')).toHaveLength(1)
  })
})

describe('YTimelineItem', () => {
  it('shows its time with a machine-readable value, its title and body, pulsing while active', () => {
    const wrapper = mount(YTimeline, {
      slots: {
        default: () =>
          h(YTimelineItem, { tone: 'active', time: '2 min ago', datetime: '2025-01-01T10:00Z', title: 'Started' }, () => 'Body'),
      },
    })
    const item = wrapper.get('li.y-timeline-item')
    expect(item.attributes()).toMatchObject({ 'data-tone': 'active', 'data-pulse': '' })
    expect(item.get('time').attributes('datetime')).toBe('2025-01-01T10:00Z')
    expect(item.get('.y-timeline-item__title').text()).toBe('Started')
    expect(item.get('.y-timeline-item__content').text()).toBe('Body')
  })
})
