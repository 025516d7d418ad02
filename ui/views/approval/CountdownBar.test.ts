import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import CountdownBar from './CountdownBar.vue'

const NOW = 1_700_000_000_000

beforeEach(() => vi.useFakeTimers({ now: NOW, toFake: ['Date', 'setInterval', 'clearInterval'] }))
afterEach(() => vi.useRealTimers())

const bar = (leftMs: number, wholeMs: number, verb?: string) =>
  mount(CountdownBar, { props: { deadlineMs: NOW + leftMs, receivedAtMs: NOW + leftMs - wholeMs, verb } })

describe('CountdownBar', () => {
  it.each([
    [65_000, 'Denied automatically in 1:05'],
    [64_001, 'Denied automatically in 1:05'],
    [9_000, 'Denied automatically in 0:09'],
    [600_000, 'Denied automatically in 10:00'],
  ])('with %i ms left reads %j', (left, text) => {
    const wrapper = bar(left, 600_000)
    expect(wrapper.get('.countdown__text').text()).toBe(text)
    expect(wrapper.get('[role="progressbar"]').attributes('aria-label')).toBe(text.replace(/\.$/, ''))
  })

  it('turns urgent at a fifth of its time, then expires once, emitting once', async () => {
    const wrapper = bar(10_000, 10_000, 'Runs out')
    expect(wrapper.attributes('data-state')).toBe('running')
    await vi.advanceTimersByTimeAsync(8_000)
    expect(wrapper.attributes('data-state')).toBe('urgent')
    expect(wrapper.get('[role="progressbar"]').attributes('aria-valuenow')).toBe('20')
    expect(wrapper.get('.countdown__text').text()).toBe('Runs out in 0:02')
    await vi.advanceTimersByTimeAsync(5_000)
    expect(wrapper.attributes('data-state')).toBe('expired')
    expect(wrapper.get('.countdown__text').text()).toBe('Timed out.')
    expect(wrapper.get('[role="progressbar"]').attributes('aria-valuenow')).toBe('0')
    expect(wrapper.emitted('expired')).toHaveLength(1)
  })

  it('redraws its bar and clock once a second, not on every tick, the bar scaled rather than resized', async () => {
    const wrapper = bar(10_000, 10_000)
    const drawn = () => [wrapper.get('.countdown__fill').attributes('style'), wrapper.get('.countdown__text').text()]
    const full = ['transform: scaleX(1);', 'Denied automatically in 0:10']
    expect(drawn()).toEqual(full)
    // The ticks inside one second change nothing drawn.
    await vi.advanceTimersByTimeAsync(250)
    expect(drawn()).toEqual(full)
    await vi.advanceTimersByTimeAsync(500)
    expect(drawn()).toEqual(full)
    await vi.advanceTimersByTimeAsync(250)
    expect(drawn()).toEqual(['transform: scaleX(0.9);', 'Denied automatically in 0:09'])
    await vi.advanceTimersByTimeAsync(1_000)
    expect(drawn()).toEqual(['transform: scaleX(0.8);', 'Denied automatically in 0:08'])
    await vi.advanceTimersByTimeAsync(8_000)
    expect(drawn()).toEqual(['transform: scaleX(0);', 'Timed out.'])
  })

  it('is expired from the start when no time was given', () => {
    const wrapper = bar(0, 0)
    expect(wrapper.get('.countdown__text').text()).toBe('Timed out.')
    expect(wrapper.emitted('expired')).toHaveLength(1)
  })
})
