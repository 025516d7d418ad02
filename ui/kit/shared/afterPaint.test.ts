import { afterEach, describe, expect, it, vi } from 'vitest'
import { afterPaint } from './afterPaint'

afterEach(() => vi.useRealTimers())

const timers = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] })

describe('afterPaint', () => {
  it('runs once, in a task after the next frame rather than in its callbacks', () => {
    timers()
    const ran = vi.fn()
    afterPaint(ran)
    vi.advanceTimersByTime(1)
    expect(ran).not.toHaveBeenCalled()
    vi.advanceTimersToNextFrame()
    expect(ran).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(ran).toHaveBeenCalledTimes(1)
    // The fallback for a page with no frames does not run it again.
    vi.advanceTimersByTime(1000)
    expect(ran).toHaveBeenCalledTimes(1)
  })

  it('runs after the fallback when no frame comes, as in a hidden window', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const frames = vi.spyOn(globalThis, 'requestAnimationFrame').mockImplementation(() => 7)
    try {
      const ran = vi.fn()
      afterPaint(ran, 100)
      vi.advanceTimersByTime(99)
      expect(ran).not.toHaveBeenCalled()
      vi.advanceTimersByTime(1)
      expect(ran).toHaveBeenCalledTimes(1)
    } finally {
      frames.mockRestore()
    }
  })

  it('runs nothing once cancelled, before or after the frame', () => {
    timers()
    const early = vi.fn()
    const late = vi.fn()
    afterPaint(early)()
    const cancelLate = afterPaint(late)
    vi.advanceTimersToNextFrame()
    cancelLate()
    vi.advanceTimersByTime(1000)
    expect(early).not.toHaveBeenCalled()
    expect(late).not.toHaveBeenCalled()
    expect(vi.getTimerCount()).toBe(0)
  })
})
