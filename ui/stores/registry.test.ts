import { afterEach, describe, expect, it, vi } from 'vitest'
import { deferred, flushPromises } from '@/ipc/testing'
import { deliverEvent, eventRoutes, routeEvent, routeOnLoad } from './registry'

// Events a lazily loaded feature consumes: what arrives while its code loads
// waits and then reaches it in arrival order, nothing lost or doubled.
describe('events routed to consumers that load with the first of them', () => {
  const undo: (() => void)[] = []
  afterEach(() => undo.splice(0).forEach((step) => step()))

  /** A feature of two events whose module routes both to `got` when loaded. */
  function lazyFeature() {
    const got: string[] = []
    const loads: ReturnType<typeof deferred>[] = []
    const load = vi.fn(() => {
      const next = deferred()
      loads.push(next)
      return next.promise.then(() => {
        undo.push(routeEvent('t://a', (p) => got.push(`a${p.n}`)), routeEvent('t://b', (p) => got.push(`b${p.n}`)))
      })
    })
    undo.push(routeOnLoad(['t://a', 't://b'], load))
    return { got, load, loads }
  }
  const send = (event: string, n: number) => deliverEvent(event, { n })

  it('declares its events before anything loads, so the hub listens to them', () => {
    const { load } = lazyFeature()
    expect([...eventRoutes().keys()]).toEqual(expect.arrayContaining(['t://a', 't://b']))
    expect(load).not.toHaveBeenCalled()
  })

  it.each([
    ['before and while loading, across both events', ['a1', 'b2', 'a3'], ['a4', 'b5']],
    ['one event before loading', ['b1'], ['b2', 'a3']],
  ])('delivers what came %s in arrival order, then later events directly', async (_case, before, after) => {
    const { got, load, loads } = lazyFeature()
    const sendAll = (names: string[]) => names.forEach((name) => send(`t://${name[0]}`, Number(name.slice(1))))
    sendAll(before)
    expect(load).toHaveBeenCalledTimes(1)
    expect(got).toEqual([])
    loads[0]!.resolve(undefined)
    await flushPromises()
    expect(got).toEqual(before)
    sendAll(after)
    expect(got).toEqual([...before, ...after])
    expect(load).toHaveBeenCalledTimes(1)
  })

  it('holds events through a failed load and delivers them with the next one that loads', async () => {
    const { got, load, loads } = lazyFeature()
    const failures: unknown[] = []
    const onRejection = (reason: unknown) => failures.push(reason)
    process.on('unhandledRejection', onRejection)
    try {
      send('t://a', 1)
      loads[0]!.reject(new Error('chunk failed'))
      await flushPromises()
      await new Promise((resolve) => setImmediate(resolve))
      expect(got).toEqual([])
      expect(failures).toEqual([new Error('chunk failed')])

      send('t://b', 2)
      expect(load).toHaveBeenCalledTimes(2)
      loads[1]!.resolve(undefined)
      await flushPromises()
      expect(got).toEqual(['a1', 'b2'])
    } finally {
      process.off('unhandledRejection', onRejection)
    }
  })

  it('keeps delivering held events after one consumer throws', async () => {
    const { got, loads } = lazyFeature()
    undo.push(
      routeEvent('t://a', (p) => {
        if (p.n === 1) throw new Error('consumer fault')
      }),
    )
    const thrown: unknown[] = []
    const onError = (error: unknown) => thrown.push(error)
    process.on('uncaughtException', onError)
    try {
      send('t://a', 1)
      send('t://b', 2)
      loads[0]!.resolve(undefined)
      await flushPromises()
      await new Promise((resolve) => setImmediate(resolve))
      expect(got).toEqual(['b2'])
      expect(thrown).toEqual([new Error('consumer fault')])
    } finally {
      process.off('uncaughtException', onError)
    }
  })
})
