import { describe, expect, it } from 'vitest'
import { deferred, flushPromises } from '@/ipc/testing'
import { coalescedReload } from './reload'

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
