import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { useFakeMedia } from '../shared/testing'
import { REDUCED_MOTION_QUERY } from '../shared/media'
import { GLYPHS, GLYPH_NAMES } from './glyphs'
import YGlyph from './YGlyph.vue'

enableAutoUnmount(afterEach)
const media = useFakeMedia()

describe('glyph table', () => {
  it('has a drawing for each of its 19 names and nothing else', () => {
    expect(GLYPH_NAMES).toHaveLength(19)
    expect(Object.keys(GLYPHS).sort()).toEqual([...GLYPH_NAMES].sort())
    for (const name of GLYPH_NAMES) expect(GLYPHS[name].length).toBeGreaterThan(0)
  })
})

describe('YGlyph', () => {
  it('draws a known glyph as decoration, or as an image named by its label', async () => {
    const wrapper = mount(YGlyph, { props: { name: 'live' } })
    expect(wrapper.attributes()).toMatchObject({ 'data-name': 'live', 'data-size': '20', width: '20', 'aria-hidden': 'true' })
    expect(wrapper.findAll('path, circle')).toHaveLength(GLYPHS.live.length)
    expect(wrapper.get('circle').attributes('fill')).toBe('currentColor')

    await wrapper.setProps({ label: 'Live', size: 32 })
    expect(wrapper.attributes()).toMatchObject({ role: 'img', 'aria-label': 'Live', width: '32' })
    expect(wrapper.attributes('aria-hidden')).toBeUndefined()
  })

  it('warns about an unknown name, draws an empty box, and warns again only for another unknown name', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const wrapper = mount(YGlyph, { props: { name: 'nope' } })
    expect(wrapper.attributes('width')).toBe('20')
    expect(wrapper.findAll('path, circle')).toHaveLength(0)
    expect(warn).toHaveBeenCalledTimes(1)
    expect(warn.mock.calls[0][0]).toBe(
      '[YGlyph] unknown glyph name "nope" — nothing will be drawn. Use one of the names exported as GLYPH_NAMES.',
    )

    await wrapper.setProps({ size: 24 })
    expect(warn).toHaveBeenCalledTimes(1)
    await wrapper.setProps({ name: 'star' })
    expect(warn).toHaveBeenCalledTimes(1)
    await wrapper.setProps({ name: 'nada' })
    expect(warn).toHaveBeenCalledTimes(2)
    expect(warn.mock.calls[1][0]).toMatch(/^\[YGlyph\] unknown glyph name "nada"/)
  })

  it('restarts a running beat and reports one end, at the end of the second beat', async () => {
    vi.useFakeTimers()
    const wrapper = mount(YGlyph, { props: { name: 'pulse', beat: 1 }, attachTo: document.body })
    expect(wrapper.attributes('data-beat')).toBe('')

    vi.advanceTimersByTime(300)
    await wrapper.setProps({ beat: 2 })
    expect(wrapper.attributes('data-beat')).toBe('')
    vi.advanceTimersByTime(699)
    expect(wrapper.emitted('beat-end')).toBeUndefined()
    expect(wrapper.attributes('data-beat')).toBe('')
    vi.advanceTimersByTime(1)
    expect(wrapper.emitted('beat-end')).toHaveLength(1)
    expect(wrapper.attributes('data-beat')).toBeUndefined()

    vi.advanceTimersByTime(2000)
    expect(wrapper.emitted('beat-end')).toHaveLength(1)
  })

  it('ends a beat at its animation end, once, and ignores other animations', async () => {
    vi.useFakeTimers()
    const wrapper = mount(YGlyph, { props: { name: 'pulse' } })
    await wrapper.setProps({ beat: true })
    const end = (animationName: string) =>
      wrapper.element.dispatchEvent(Object.assign(new Event('animationend'), { animationName }))
    end('y-spin')
    expect(wrapper.emitted('beat-end')).toBeUndefined()
    end('y-glyph-beat')
    expect(wrapper.emitted('beat-end')).toHaveLength(1)
    vi.advanceTimersByTime(700)
    expect(wrapper.emitted('beat-end')).toHaveLength(1)
  })

  it('under reduced motion reports the end of a beat at once and never marks the element', async () => {
    media.set(REDUCED_MOTION_QUERY, true)
    const wrapper = mount(YGlyph, { props: { name: 'pulse', beat: true } })
    expect(wrapper.emitted('beat-end')).toHaveLength(1)
    expect(wrapper.attributes('data-beat')).toBeUndefined()
    await wrapper.setProps({ beat: 7 })
    expect(wrapper.emitted('beat-end')).toHaveLength(2)
    expect(wrapper.attributes('data-beat')).toBeUndefined()
  })
})
