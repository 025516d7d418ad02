import { describe, expect, it, vi } from 'vitest'
import { deferred, flushPromises } from '@/ipc/testing'
import { coalescedReload, HIDDEN_SPACING_MS } from './reload'

/** A load whose runs end when the test says so. */
function controlledLoad() {
  const runs: ReturnType<typeof deferred<void>>[] = []
  const load = () => {
    const run = deferred<void>()
    runs.push(run)
    return run.promise
  }
  return { runs, load }
}

describe('reloads asked for by events', () => {
  it('runs at once when idle, and serves a burst during a run with one more run', async () => {
    const { runs, load } = controlledLoad()
    const reload = coalescedReload(load)
    const settled: number[] = []
    reload().then(() => settled.push(0))
    expect(runs).toHaveLength(1)
    for (let i = 1; i <= 20; i++) void reload().then(() => settled.push(i))
    expect(runs).toHaveLength(1)

    runs[0].resolve()
    await flushPromises()
    expect(runs).toHaveLength(2)
    expect(settled).toEqual([0])

    runs[1].resolve()
    await flushPromises()
    expect(runs).toHaveLength(2)
    expect(settled).toHaveLength(21)
  })

  it('follows the last event with a run that started after it', async () => {
    const { runs, load } = controlledLoad()
    const reload = coalescedReload(load)
    void reload()
    void reload()
    runs[0].resolve()
    await flushPromises()
    // An event while the second run is under way asks for a third.
    let lastServed = false
    void reload().then(() => (lastServed = true))
    expect(runs).toHaveLength(2)
    runs[1].resolve()
    await flushPromises()
    expect(runs).toHaveLength(3)
    expect(lastServed).toBe(false)
    runs[2].resolve()
    await flushPromises()
    expect(lastServed).toBe(true)
  })

  it('goes on after a failed run, and settles the callers of both', async () => {
    const { runs, load } = controlledLoad()
    const reload = coalescedReload(load)
    const first = reload()
    const second = reload()
    runs[0].reject(new Error('service gone'))
    await expect(first).resolves.toBeUndefined()
    runs[1].resolve()
    await expect(second).resolves.toBeUndefined()
    void reload()
    expect(runs).toHaveLength(3)
  })

  it('with a spacing, starts runs at most once per spacing under a steady stream, the last call still served by a later run', async () => {
    vi.useFakeTimers()
    try {
      const SPACING = 500
      let calls = 0
      // When each run started, and how many calls had been made by then.
      const starts: { at: number; calls: number }[] = []
      const reload = coalescedReload(
        async () => {
          starts.push({ at: Date.now(), calls })
        },
        { spacing: SPACING },
      )
      let lastServed = false
      // 20 calls a second for 10 s; each run ends at once.
      for (let i = 1; i <= 200; i++) {
        calls++
        const served = reload()
        if (i === 200) void served.then(() => (lastServed = true))
        await vi.advanceTimersByTimeAsync(50)
      }
      await vi.advanceTimersByTimeAsync(SPACING)
      expect(starts.length).toBeLessThanOrEqual(10_000 / SPACING + 1)
      expect(starts.slice(1).every((start, i) => start.at - starts[i].at >= SPACING)).toBe(true)
      expect(starts.at(-1)!.calls).toBe(200)
      expect(lastServed).toBe(true)
    } finally {
      vi.useRealTimers()
    }
  })

  it('while the window is hidden spaces runs further apart, and runs the waiting one soon after it shows', async () => {
    vi.useFakeTimers()
    try {
      const SPACING = 500
      const doc = Object.assign(new EventTarget(), { visibilityState: 'hidden' }) as unknown as Document
      const show = () => {
        Object.assign(doc, { visibilityState: 'visible' })
        doc.dispatchEvent(new Event('visibilitychange'))
      }
      const starts: number[] = []
      const reload = coalescedReload(async () => void starts.push(Date.now()), { spacing: SPACING, doc })
      // 20 calls a second for 5.5 s, hidden.
      for (let i = 0; i < 110; i++) {
        void reload()
        await vi.advanceTimersByTimeAsync(50)
      }
      expect(starts.length).toBe(3)
      expect(starts.slice(1).every((start, i) => start - starts[i] >= HIDDEN_SPACING_MS)).toBe(true)

      // The last call waits out the hidden spacing; shown, the window gets it at once, the plain spacing having passed.
      const last = starts.at(-1)!
      let served = false
      void reload().then(() => (served = true))
      await vi.advanceTimersByTimeAsync(1)
      expect(starts).toHaveLength(3)
      const shownAt = Date.now()
      show()
      await vi.advanceTimersByTimeAsync(1)
      expect(starts).toHaveLength(4)
      expect(starts[3] - shownAt).toBeLessThanOrEqual(1)
      expect(starts[3] - last).toBeGreaterThanOrEqual(SPACING)
      expect(served).toBe(true)
    } finally {
      vi.useRealTimers()
    }
  })

  it('survives a load that throws before it returns a promise', async () => {
    let calls = 0
    const reload = coalescedReload(() => {
      calls++
      throw new Error('bad')
    })
    await expect(reload()).resolves.toBeUndefined()
    await expect(reload()).resolves.toBeUndefined()
    expect(calls).toBe(2)
  })
})
