import { describe, expect, it, vi } from 'vitest'
import { deferred, flushPromises } from '@/ipc/testing'
import { encodeBase64 } from './bytes'
import {
  CONSOLE_CLOSED,
  createConsoleClient,
  LOST_TOUCH,
  OUTPUT_BUFFER_BYTES,
  type ConsoleClientOptions,
  type LaneOps,
} from './consoleClient'

type Step = () => Promise<unknown>
const answer = (value: unknown): Step => () => Promise.resolve(value)
const failure = (code: string, message = code): Step => () => Promise.reject({ code, message })
const output = (text: string, cursor: number) => answer({ b64: encodeBase64(new TextEncoder().encode(text)), cursor })

/** Lane operations whose polls follow a script and then hang, as a long poll does. */
function scriptedLane(polls: Step[] = [], inputs: Step[] = []) {
  const ops = {
    open: vi.fn((_serviceId: string, _cols: number, _rows: number): Promise<unknown> => Promise.resolve({ console: 'c1', cursor: 5 })),
    input: vi.fn((_console: string, _b64: string): Promise<unknown> => (inputs.shift() ?? answer(null))()),
    poll: vi.fn((_console: string, _since: number, _wait: number): Promise<unknown> => (polls.shift() ?? (() => new Promise(() => {})))()),
    close: vi.fn((_console: string): Promise<unknown> => Promise.resolve(null)),
  } satisfies LaneOps
  return ops
}

function client(ops: LaneOps, options: Partial<ConsoleClientOptions> = {}) {
  const waits: number[] = []
  const ended: string[] = []
  const made = createConsoleClient(ops, 'svc-1', {
    cols: 120,
    rows: 40,
    sleep: async (ms) => {
      waits.push(ms)
    },
    onEnd: (sentence) => ended.push(sentence),
    ...options,
  })
  return { ...made, waits, ended }
}

const text = (chunks: Uint8Array[]) => chunks.map((c) => new TextDecoder().decode(c))

describe('the console client', () => {
  it('opens with the size, polls from the opening cursor, and replays output to its first listener', async () => {
    const ops = scriptedLane([output('one', 9), output('two', 12)])
    const c = client(ops)
    await c.start()
    await flushPromises()
    expect(ops.open).toHaveBeenCalledWith('svc-1', 120, 40)
    expect(ops.poll.mock.calls.map((call) => call.slice(1))).toEqual([[5, 2000], [9, 2000], [12, 2000]])
    expect(c.state.value).toBe('open')

    const first: Uint8Array[] = []
    const second: Uint8Array[] = []
    c.transport.onOutput((bytes) => first.push(bytes))
    c.transport.onOutput((bytes) => second.push(bytes))
    expect(text(first)).toEqual(['one', 'two'])
    expect(second).toEqual([])
  })

  it('keeps only the newest unread output past the buffer, and at least one chunk', async () => {
    const big = (fill: number, size: number) => answer({ b64: encodeBase64(new Uint8Array(size).fill(fill)), cursor: 0 })
    const c = client(scriptedLane([big(1, 1), big(2, 2), big(3, OUTPUT_BUFFER_BYTES - 2)]))
    await c.start()
    await flushPromises()
    const seen: number[] = []
    c.transport.onOutput((bytes) => seen.push(bytes[0]))
    expect(seen).toEqual([2, 3])

    const alone = client(scriptedLane([big(4, OUTPUT_BUFFER_BYTES + 1)]))
    await alone.start()
    await flushPromises()
    const kept: number[] = []
    alone.transport.onOutput((bytes) => kept.push(bytes.length))
    expect(kept).toEqual([OUTPUT_BUFFER_BYTES + 1])
  })

  it('never moves the cursor back', async () => {
    const ops = scriptedLane([answer({ cursor: 20 }), answer({ cursor: 3 })])
    const c = client(ops)
    await c.start()
    await flushPromises()
    expect(c.cursor()).toBe(20)
    expect(ops.poll.mock.calls.map((call) => call[1])).toEqual([5, 20, 20])
  })

  it('on a restart drops queued input, tells the store, then delivers the bytes', async () => {
    const gate = deferred<unknown>()
    const events: string[] = []
    const ops = scriptedLane([() => gate.promise], [() => new Promise(() => {})])
    const c = client(ops, { onRestarted: () => events.push('restarted') })
    c.transport.onOutput((bytes) => events.push(`output ${text([bytes])}`))
    await c.start()
    c.transport.send(new TextEncoder().encode('first'))
    c.transport.send(new TextEncoder().encode('queued'))
    gate.resolve({ restarted: true, b64: encodeBase64(new TextEncoder().encode('boot')), cursor: 1 })
    await flushPromises()
    expect(events).toEqual(['restarted', 'output boot'])
    // "first" was in flight; "queued" was dropped by the restart.
    expect(ops.input).toHaveBeenCalledTimes(1)
  })

  it('backs off 250, 500, 1,000 then 2,000 ms and carries on after seven failed polls', async () => {
    const ops = scriptedLane([...Array.from({ length: 7 }, () => failure('bridge_timeout')), output('back', 6)])
    const c = client(ops)
    const seen: Uint8Array[] = []
    c.transport.onOutput((bytes) => seen.push(bytes))
    await c.start()
    await flushPromises()
    expect(c.waits).toEqual([250, 500, 1000, 2000, 2000, 2000, 2000])
    expect(text(seen)).toEqual(['back'])
    expect(c.ended).toEqual([])
    expect(c.state.value).toBe('open')
  })

  it('ends with the lost-touch sentence at the eighth failure in a row', async () => {
    const ops = scriptedLane(Array.from({ length: 8 }, () => failure('bridge_disconnected')))
    const c = client(ops)
    await c.start()
    await flushPromises()
    expect(c.ended).toEqual([LOST_TOUCH])
    expect(c.state.value).toBe('closed')
    expect(ops.poll).toHaveBeenCalledTimes(8)
  })

  it.each([
    ['the service says it ended', [answer({ ended: true, sentence: 'The machine shut down.' })], 'The machine shut down.'],
    ['it ended without a sentence', [answer({ ended: true, sentence: '' })], CONSOLE_CLOSED],
    ['the console is unknown', [failure('console_unknown', 'That machine window has closed. Open the machine again.')], 'That machine window has closed. Open the machine again.'],
  ])('ends once when %s', async (_, polls, sentence) => {
    const c = client(scriptedLane(polls))
    await c.start()
    await flushPromises()
    expect(c.ended).toEqual([sentence])
    expect(c.state.value).toBe('closed')
  })

  it('sends 100,000 bytes of input as pieces of 49,152, 49,152 and 1,696 bytes', async () => {
    const ops = scriptedLane()
    const c = client(ops)
    c.transport.send(Uint8Array.from({ length: 60_000 }, (_, i) => i & 255))
    c.transport.send(Uint8Array.from({ length: 40_000 }, (_, i) => (60_000 + i) & 255))
    await c.start()
    await flushPromises()
    const pieces = ops.input.mock.calls.map((call) => Buffer.from(call[1], 'base64'))
    expect(pieces.map((p) => p.length)).toEqual([49_152, 49_152, 1_696])
    expect(Buffer.concat(pieces).equals(Buffer.from(Uint8Array.from({ length: 100_000 }, (_, i) => i & 255)))).toBe(true)
  })

  it('sends input again after a disconnect, but reports input a time-out may have lost', async () => {
    const lost: Array<{ bytes: number; code: string }> = []
    const ops = scriptedLane([], [failure('bridge_disconnected'), answer(null), failure('bridge_timeout'), answer(null)])
    const c = client(ops, { onInputLost: ({ bytes, error }) => lost.push({ bytes, code: error.code }) })
    await c.start()
    c.transport.send(new TextEncoder().encode('abc'))
    await flushPromises()
    c.transport.send(new TextEncoder().encode('defg'))
    await flushPromises()
    c.transport.send(new TextEncoder().encode('h'))
    await flushPromises()
    expect(ops.input.mock.calls.map((call) => Buffer.from(call[1], 'base64').toString())).toEqual(['abc', 'abc', 'defg', 'h'])
    expect(lost).toEqual([{ bytes: 4, code: 'bridge_timeout' }])
    expect(c.waits).toEqual([250, 250])
  })

  it('rejects with the normalised error when the open fails', async () => {
    const ops = scriptedLane()
    ops.open.mockRejectedValueOnce(new Error('socket gone'))
    const c = client(ops)
    await expect(c.start()).rejects.toEqual({ code: 'unknown', message: 'socket gone' })
    expect(c.state.value).toBe('closed')
    expect(ops.poll).not.toHaveBeenCalled()
  })

  it('closes a console that opens after stop, and stays closed', async () => {
    const opening = deferred<unknown>()
    const ops = scriptedLane()
    ops.open.mockReturnValueOnce(opening.promise)
    const c = client(ops)
    const started = c.start()
    const stopped = c.stop()
    expect(c.stop()).toBe(stopped)
    opening.resolve({ console: 'late', cursor: 0 })
    await started
    await stopped
    expect(ops.close).toHaveBeenCalledWith('late')
    expect(ops.poll).not.toHaveBeenCalled()
    expect(c.state.value).toBe('closed')
    expect(c.ended).toEqual([])
  })

  it('stop closes the open console once and swallows a failed close', async () => {
    const ops = scriptedLane()
    ops.close.mockRejectedValueOnce({ code: 'bridge_timeout', message: 'late' })
    const c = client(ops)
    await c.start()
    await expect(c.stop()).resolves.toBeUndefined()
    await c.stop()
    expect(ops.close).toHaveBeenCalledTimes(1)
    c.transport.send(new TextEncoder().encode('after'))
    await flushPromises()
    expect(ops.input).not.toHaveBeenCalled()
  })
})
