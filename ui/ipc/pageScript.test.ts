// The script the native side injects into every page (src/shell/gtk/page_script.js),
// run against a stand-in for the engine's message handler, with the wake-ups
// between event slices run one at a time by the test.
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it, vi } from 'vitest'
import type { KestruneShell } from './shell'

const source = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '../../src/shell/gtk/page_script.js'),
  'utf8',
)

interface Posted {
  message: { kind: string; name: string; args: Record<string, unknown> }
  answer: (text: string) => void
  fail: (error: Error) => void
}

interface PageApi extends KestruneShell {
  _deliver(batchText: string): Promise<void> | undefined
}

/** `msPerReading`: how far the page's clock moves each time the page reads it. */
function loadPage({ msPerReading = 10 } = {}) {
  const posted: Posted[] = []
  const wakes: (() => void)[] = []
  const page: Record<string, unknown> = {
    webkit: {
      messageHandlers: {
        kestrune: {
          postMessage: (text: string) =>
            new Promise((answer, fail) => posted.push({ message: JSON.parse(text), answer, fail })),
        },
      },
    },
  }
  class WakeChannel {
    port1: { onmessage: (() => void) | null } = { onmessage: null }
    port2 = { postMessage: () => wakes.push(() => this.port1.onmessage?.()) }
  }
  let clock = 0
  const performance = { now: () => (clock += msPerReading) }
  const errors = { error: vi.fn() }
  new Function('window', 'location', 'MessageChannel', 'performance', 'console', source)(
    page,
    { protocol: 'kestrune-app:' },
    WakeChannel,
    performance,
    errors,
  )
  const api = page.__KESTRUNE__ as PageApi
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
  /** Listens, answering the native side's part of it. */
  async function listen(event: string, handler: (payload: unknown) => void): Promise<number> {
    const id = api.listen(event, handler)
    await settle()
    posted.splice(0).forEach((call) => call.answer('null'))
    return id
  }
  /** Runs the wake-ups one at a time; how many events each slice handed out. */
  async function drain(seen: unknown[]): Promise<number[]> {
    const slices: number[] = []
    while (wakes.length > 0) {
      const before = seen.length
      wakes.shift()!()
      slices.push(seen.length - before)
      await settle()
    }
    return slices
  }
  return { api, posted, listen, drain, settle, errors }
}

const runs = (...parts: [string, unknown[]][]) => JSON.stringify(parts.flat())
const numbers = (from: number, count: number) => Array.from({ length: count }, (_, i) => from + i)

describe('events into a page', () => {
  it('hands out runs of several events in the order sent, a slow call in slices a task apart', async () => {
    const page = loadPage()
    const seen: unknown[] = []
    await page.listen('a', (payload) => seen.push(['a', payload]))
    await page.listen('b', (payload) => seen.push(['b', payload]))

    const sent: [string, unknown][] = []
    const call: [string, unknown[]][] = [
      ['a', numbers(0, 1500)],
      ['nobody', numbers(0, 5000)],
      ['b', [{ n: 1 }, 'text', null]],
      ['a', numbers(1500, 1000)],
    ]
    for (const [event, payloads] of call) if (event !== 'nobody') for (const p of payloads) sent.push([event, p])

    let finished = false
    const done = page.api._deliver(runs(...call))
    expect(done).toBeInstanceOf(Promise)
    void done!.then(() => (finished = true))
    expect(seen).toHaveLength(1024)
    await page.settle()
    expect(finished).toBe(false)

    expect(await page.drain(seen)).toEqual([1024, 455])
    expect(seen).toEqual(sent)
    expect(finished).toBe(true)
    // A small call is handed out at once.
    expect(page.api._deliver(runs(['b', [7]]))).toBeUndefined()
    expect(seen.at(-1)).toEqual(['b', 7])
  })

  it('a call that comes while one is handed out, and any answer, waits for what came before it', async () => {
    const page = loadPage()
    const seen: unknown[] = []
    await page.listen('a', (payload) => seen.push(payload))

    const status = page.api.invoke('get_status')
    const failing = page.api.invoke('daemon_start')
    await page.settle()
    const [statusCall, failingCall] = page.posted.splice(0)
    expect(statusCall.message).toEqual({ kind: 'command', name: 'get_status', args: {} })

    const first = page.api._deliver(runs(['a', numbers(0, 2000)]))
    const second = page.api._deliver(runs(['a', numbers(2000, 10)]))
    expect(second).toBe(first)
    let answered = -1
    let failedAt = -1
    void status.then((value) => {
      expect(value).toEqual({ up: true })
      answered = seen.length
    })
    void failing.catch((error) => {
      expect(error).toEqual({ code: 'nope', message: 'no' })
      failedAt = seen.length
    })
    statusCall.answer('{"up":true}')
    failingCall.fail(new Error('{"code":"nope","message":"no"}'))
    await page.settle()
    expect([answered, failedAt]).toEqual([-1, -1])

    await page.drain(seen)
    expect(seen).toEqual(numbers(0, 2010))
    expect([answered, failedAt]).toEqual([2010, 2010])
  })

  it('a listener removed by a handler gets nothing more; a failing handler costs the others nothing', async () => {
    const page = loadPage()
    const kept: unknown[] = []
    const removed: unknown[] = []
    let id = 0
    id = await page.listen('a', (payload) => {
      removed.push(payload)
      if (payload === 1100) page.api.unlisten(id)
    })
    await page.listen('a', (payload) => {
      if (payload === 3) throw new Error('bad handler')
      kept.push(payload)
    })

    page.api._deliver(runs(['a', numbers(0, 1500)]))
    await page.drain(kept)
    expect(removed).toEqual(numbers(0, 1101))
    expect(kept).toEqual(numbers(0, 1500).filter((n) => n !== 3))
    expect(page.errors.error).toHaveBeenCalledOnce()
  })

  it('hands out a call at once while the page keeps up, and by the clock once it does not', async () => {
    const fast = loadPage({ msPerReading: 0 })
    const seen: unknown[] = []
    await fast.listen('a', (payload) => seen.push(payload))
    expect(fast.api._deliver(runs(['a', numbers(0, 5000)]))).toBeUndefined()
    expect(seen).toEqual(numbers(0, 5000))

    const slow = loadPage({ msPerReading: 3 })
    const slowSeen: unknown[] = []
    await slow.listen('a', (payload) => slowSeen.push(payload))
    void slow.api._deliver(runs(['a', numbers(0, 5000)]))
    // Steps of 1,024 until 8 ms have passed: three steps a slice.
    expect(slowSeen).toHaveLength(3072)
    expect(await slow.drain(slowSeen)).toEqual([1928])
    expect(slowSeen).toEqual(numbers(0, 5000))
  })

  it('ignores a call that is not a list of runs', () => {
    const page = loadPage()
    for (const text of ['', 'not json', '{"a":[1]}', '"a"', '["a", 5, "b"]', '[1,[2]]']) {
      expect(() => page.api._deliver(text)).not.toThrow()
    }
  })
})
