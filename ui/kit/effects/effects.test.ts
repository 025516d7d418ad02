import { afterEach, describe, expect, it, vi } from 'vitest'
import { h, nextTick } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { useFakeMedia } from '../shared/testing'
import { REDUCED_MOTION_QUERY } from '../shared/media'
import YBootItem from './YBootItem.vue'
import YBootSequence from './YBootSequence.vue'
import YGlitchText from './YGlitchText.vue'
import YMark from './YMark.vue'
import YNeonSign from './YNeonSign.vue'
import YTypedText from './YTypedText.vue'

enableAutoUnmount(afterEach)
const media = useFakeMedia()

const reduceMotion = () => media.set(REDUCED_MOTION_QUERY, true)

describe('YTypedText', () => {
  /** What a sighted user sees: the typed prefix (the caret has no text). */
  const seen = (wrapper: ReturnType<typeof mount>) => wrapper.get('.y-typed-text__shown').text()

  it('types one character per step after its delay, then reports done', async () => {
    vi.useFakeTimers()
    const wrapper = mount(YTypedText, { props: { text: 'abcdefghij', speed: 18, startDelay: 100 } })
    expect(wrapper.get('.y-sr-only').text()).toBe('abcdefghij')
    await nextTick()
    expect(seen(wrapper)).toBe('')

    vi.advanceTimersByTime(100)
    await nextTick()
    expect(seen(wrapper)).toBe('a')
    vi.advanceTimersByTime(9 * 18 - 1)
    expect(wrapper.emitted('done')).toBeUndefined()
    vi.advanceTimersByTime(1)
    await nextTick()
    expect(seen(wrapper)).toBe('abcdefghij')
    expect(wrapper.emitted('done')).toHaveLength(1)
  })

  it('with loop blanks 1200 ms after finishing and types again', async () => {
    vi.useFakeTimers()
    const wrapper = mount(YTypedText, { props: { text: 'abc', speed: 10, loop: true } })
    vi.advanceTimersByTime(20)
    expect(wrapper.emitted('done')).toHaveLength(1)
    vi.advanceTimersByTime(1200)
    await nextTick()
    expect(seen(wrapper)).toBe('')
    vi.advanceTimersByTime(10)
    await nextTick()
    expect(seen(wrapper)).toBe('a')
    vi.advanceTimersByTime(20)
    expect(wrapper.emitted('done')).toHaveLength(2)
  })

  it('starts over when its text changes or on restart', async () => {
    vi.useFakeTimers()
    const wrapper = mount(YTypedText, { props: { text: 'hello', speed: 10 } })
    vi.advanceTimersByTime(20)
    await wrapper.setProps({ text: 'bye' })
    expect(seen(wrapper)).toBe('')
    vi.advanceTimersByTime(0)
    await nextTick()
    expect(seen(wrapper)).toBe('b')
    vi.advanceTimersByTime(20)
    expect(wrapper.emitted('done')).toHaveLength(1)
    ;(wrapper.vm as unknown as { restart(): void }).restart()
    await nextTick()
    expect(seen(wrapper)).toBe('')
  })

  it('under reduced motion shows the whole text at once and is done at once', () => {
    vi.useFakeTimers()
    reduceMotion()
    const wrapper = mount(YTypedText, { props: { text: 'system ready', startDelay: 500 } })
    expect(wrapper.text()).toBe('system ready')
    expect(wrapper.find('.y-typed-text__caret').exists()).toBe(false)
    expect(wrapper.emitted('done')).toHaveLength(1)
  })

  it('ends typing at once when reduced motion turns on halfway', async () => {
    vi.useFakeTimers()
    const wrapper = mount(YTypedText, { props: { text: 'abcdef', speed: 50 } })
    vi.advanceTimersByTime(60)
    reduceMotion()
    await nextTick()
    expect(wrapper.text()).toBe('abcdef')
    expect(wrapper.emitted('done')).toHaveLength(1)
    vi.advanceTimersByTime(1000)
    expect(wrapper.emitted('done')).toHaveLength(1)
  })
})

describe('YBootSequence', () => {
  function sequence(props: Record<string, unknown>, items = 5) {
    return mount(YBootSequence, {
      props,
      slots: { default: () => Array.from({ length: items }, (_, i) => h(YBootItem, () => `line ${i}`)) },
    })
  }
  const states = (wrapper: ReturnType<typeof mount>) =>
    wrapper.findAll('.y-boot-item').map((item) => item.attributes('data-state'))

  it('staggers its items and is done once, after the last one has risen', async () => {
    vi.useFakeTimers()
    const wrapper = sequence({ stagger: 60 })
    await nextTick()
    expect(states(wrapper)).toEqual(Array(5).fill('revealed'))
    const delays = wrapper.findAll('.y-boot-item').map((item) => (item.element as HTMLElement).style.getPropertyValue('--y-boot-item-delay'))
    expect(delays).toEqual(['0ms', '60ms', '120ms', '180ms', '240ms'])

    vi.advanceTimersByTime(659)
    expect(wrapper.emitted('done')).toBeUndefined()
    vi.advanceTimersByTime(1)
    expect(wrapper.emitted('done')).toHaveLength(1)
    ;(wrapper.vm as unknown as { start(): void }).start()
    vi.advanceTimersByTime(2000)
    expect(wrapper.emitted('done')).toHaveLength(1)
  })

  it('under reduced motion is done at once with every item visible and undelayed', () => {
    vi.useFakeTimers()
    reduceMotion()
    const wrapper = sequence({ trigger: 'manual' })
    expect(wrapper.emitted('done')).toHaveLength(1)
    expect(states(wrapper)).toEqual(Array(5).fill('revealed'))
    const delays = wrapper.findAll('.y-boot-item').map((item) => (item.element as HTMLElement).style.getPropertyValue('--y-boot-item-delay'))
    expect(new Set(delays)).toEqual(new Set(['0ms']))
  })

  it('completes at once when reduced motion turns on while it runs', async () => {
    vi.useFakeTimers()
    const wrapper = sequence({ stagger: 200 })
    vi.advanceTimersByTime(100)
    reduceMotion()
    await nextTick()
    expect(wrapper.emitted('done')).toHaveLength(1)
    vi.advanceTimersByTime(5000)
    expect(wrapper.emitted('done')).toHaveLength(1)
  })

  it('waits for the exposed start when its trigger is neither mount nor visible', async () => {
    vi.useFakeTimers()
    const wrapper = sequence({ trigger: 'later' }, 2)
    expect(states(wrapper)).toEqual(['waiting', 'waiting'])
    ;(wrapper.vm as unknown as { start(): void }).start()
    await nextTick()
    expect(states(wrapper)).toEqual(['revealed', 'revealed'])
    vi.advanceTimersByTime(60 + 420)
    expect(wrapper.emitted('done')).toHaveLength(1)
  })

  it('with trigger "visible" waits until it is scrolled into view, then stops watching', async () => {
    const observed: { callback: IntersectionObserverCallback; disconnect: ReturnType<typeof vi.fn> }[] = []
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        disconnect = vi.fn()
        constructor(callback: IntersectionObserverCallback) {
          observed.push({ callback, disconnect: this.disconnect })
        }
        observe() {}
      },
    )
    const wrapper = sequence({ trigger: 'visible' }, 1)
    expect(states(wrapper)).toEqual(['waiting'])
    const report = (isIntersecting: boolean) =>
      observed[0].callback([{ isIntersecting } as IntersectionObserverEntry], {} as IntersectionObserver)
    report(false)
    await nextTick()
    expect(states(wrapper)).toEqual(['waiting'])
    report(true)
    await nextTick()
    expect(states(wrapper)).toEqual(['revealed'])
    expect(observed[0].disconnect).toHaveBeenCalled()
  })

  it('starts at once with trigger "visible" where nothing can observe', () => {
    vi.stubGlobal('IntersectionObserver', undefined)
    const wrapper = sequence({ trigger: 'visible' }, 0)
    expect(wrapper.emitted('done')).toHaveLength(1)
  })

  it('an item outside a sequence warns and shows without delay', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const wrapper = mount(YBootItem, { slots: { default: 'alone' } })
    expect(wrapper.attributes('data-state')).toBe('revealed')
    expect(warn).toHaveBeenCalledWith('[YBootItem] must be used inside <YBootSequence> — rendering fully visible, unstaged.')
  })
})

describe('YNeonSign', () => {
  it('colours letters by the palette in turn, blanks not counting, and reads as plain text', () => {
    const wrapper = mount(YNeonSign, { props: { text: 'A B', palette: ['red', 'blue'] } })
    const letters = wrapper.findAll('.y-neon-sign__letter')
    expect(letters.map((l) => l.text())).toEqual(['A', 'B'])
    expect(letters.map((l) => (l.element as HTMLElement).style.getPropertyValue('--y-neon-color'))).toEqual(['red', 'blue'])
    expect(wrapper.findAll('.y-neon-sign__gap')).toHaveLength(1)
    expect(wrapper.get('.y-sr-only').text()).toBe('A B')
    expect(wrapper.get('.y-neon-sign__word').attributes('aria-hidden')).toBe('true')
  })

  it('flickers one fixed letter, and none under reduced motion or without flicker', async () => {
    // "A" + " " + "B" = 65 + 32 + 66 = 163; two letters, so the second flickers.
    const wrapper = mount(YNeonSign, { props: { text: 'A B' } })
    const flickering = () => wrapper.findAll('[data-flicker]').map((l) => l.text())
    expect(flickering()).toEqual(['B'])
    await wrapper.setProps({ flicker: false })
    expect(flickering()).toEqual([])
    await wrapper.setProps({ flicker: true })
    reduceMotion()
    await nextTick()
    expect(flickering()).toEqual([])
  })

  it('splits whole code points', () => {
    const wrapper = mount(YNeonSign, { props: { text: '😀x' } })
    expect(wrapper.findAll('.y-neon-sign__letter').map((l) => l.text())).toEqual(['😀', 'x'])
  })
})

describe('YGlitchText', () => {
  it('lays two copies over the text while active, none under reduced motion', async () => {
    const wrapper = mount(YGlitchText, { props: { text: 'breach', intensity: 2 } })
    expect(wrapper.findAll('.y-glitch-text__copy').map((c) => c.attributes('data-layer'))).toEqual(['a', 'b'])
    expect((wrapper.element as HTMLElement).style.getPropertyValue('--y-glitch-intensity')).toBe('2')
    reduceMotion()
    await nextTick()
    expect(wrapper.findAll('.y-glitch-text__copy')).toHaveLength(0)
    expect(wrapper.text()).toBe('breach')
  })
})

describe('YMark', () => {
  it('never draws the tile when cropped, and frames the letter alone', () => {
    const wrapper = mount(YMark, { props: { crop: true, tile: true } })
    expect(wrapper.attributes('viewBox')).toBe('106 112 300 300')
    expect(wrapper.find('.y-mark__tile').exists()).toBe(false)
    expect(mount(YMark).find('.y-mark__tile').exists()).toBe(true)
  })

  it('keeps the ids of two marks apart, and refers only to its own', () => {
    const page = mount({ render: () => h('div', [h(YMark), h(YMark, { label: 'kestrune' })]) })
    const ids = page.findAll('[id]').map((e) => e.attributes('id')!)
    expect(new Set(ids).size).toBe(ids.length)
    const [first, second] = page.findAll('svg.y-mark')
    const referenced = (svg: typeof first) =>
      [...svg.html().matchAll(/url\(#([^)]+)\)|href="#([^"]+)"/g)].map((m) => m[1] ?? m[2])
    for (const svg of [first, second]) {
      const own = new Set(svg.findAll('[id]').map((e) => e.attributes('id')))
      expect(referenced(svg).length).toBeGreaterThan(0)
      expect(referenced(svg).every((id) => own.has(id))).toBe(true)
    }
    expect(second.attributes()).toMatchObject({ role: 'img', 'aria-label': 'kestrune' })
  })

  it('burnout cuts three bands and redraws them shifted; the plain variant does not', () => {
    const burnout = mount(YMark)
    expect(burnout.findAll('.y-mark__band').map((b) => b.get('g').attributes('transform'))).toEqual([
      'translate(20 0)',
      'translate(-22 0)',
      'translate(14 0)',
    ])
    expect(burnout.findAll('.y-mark__band').map((b) => b.get('use').attributes('href'))).toEqual([
      expect.stringMatching(/-main-legs$/),
      expect.stringMatching(/-reversed-legs$/),
      expect.stringMatching(/-main-legs$/),
    ])
    expect(burnout.findAll('.y-mark__spark')).toHaveLength(12)
    const plain = mount(YMark, { props: { variant: 'clean' } })
    expect(plain.find('.y-mark__band').exists()).toBe(false)
    expect(plain.get('.y-mark__letter').attributes('mask')).toBeUndefined()
  })
})
