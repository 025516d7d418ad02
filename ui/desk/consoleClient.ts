// One machine console as a byte stream: a long poll brings output, input goes
// out in pieces, and both retry with a back-off until the console ends. The
// desk session reads it through `transport` only.
import { shallowRef, type Ref } from 'vue'
import { machineConsoleClose, machineConsoleInput, machineConsoleOpen, machineConsolePoll } from '@/ipc'
import { decodeBase64Strict, encodeBase64 } from './bytes'

/** The four console commands, or a stand-in with the same shape. */
export interface LaneOps {
  open(serviceId: string, cols: number, rows: number): Promise<unknown>
  input(console: string, b64: string): Promise<unknown>
  poll(console: string, since: number, waitMs: number): Promise<unknown>
  close(console: string): Promise<unknown>
}

export const nativeLaneOps: LaneOps = {
  open: (serviceId, cols, rows) => machineConsoleOpen(serviceId, cols, rows),
  input: (console, b64) => machineConsoleInput(console, b64, null, null),
  poll: (console, since, waitMs) => machineConsolePoll(console, since, waitMs),
  close: (console) => machineConsoleClose(console),
}

export const INPUT_PIECE_BYTES = 49_152
export const POLL_WAIT_MS = 2_000
export const BACKOFF_MS = [250, 500, 1_000, 2_000] as const
export const FAILURE_LIMIT = 8
export const OUTPUT_BUFFER_BYTES = 4_194_304
export const INPUT_QUEUE_BYTES = 1_048_576

export const CONSOLE_CLOSED = "The machine's console closed."
export const LOST_TOUCH =
  "Lost touch with this computer's background service. Close this window and open the machine again."

export type ConnectionState = 'connecting' | 'open' | 'closed'

export interface ConsoleError {
  code: string
  message: string
}

/** Input that did not reach the machine and will not be sent again. */
export interface LostInput {
  bytes: number
  error: ConsoleError
}

export interface ConsoleTransport {
  send(bytes: Uint8Array): void
  /** Output listener; the first one gets what arrived while nobody listened. Returns the unsubscribe. */
  onOutput(listener: (bytes: Uint8Array) => void): () => void
  readonly state: ConnectionState
}

export interface ConsoleClientOptions {
  cols: number
  rows: number
  sleep?: (ms: number) => Promise<void>
  onEnd?: (sentence: string) => void
  onRestarted?: () => void
  onInputLost?: (lost: LostInput) => void
}

export interface ConsoleClient {
  transport: ConsoleTransport
  state: Readonly<Ref<ConnectionState>>
  start(): Promise<void>
  stop(): Promise<void>
  cursor(): number
}

export function normaliseConsoleError(failure: unknown): ConsoleError {
  if (typeof failure === 'object' && failure !== null && 'code' in failure && 'message' in failure) {
    const record = failure as { code: unknown; message: unknown }
    return { code: String(record.code), message: String(record.message) }
  }
  if (failure instanceof Error) return { code: 'unknown', message: failure.message }
  let text: string
  try {
    text = String(failure)
  } catch {
    text = Object.prototype.toString.call(failure)
  }
  return { code: 'unknown', message: text }
}

/** The wait after the n-th consecutive failure (n from 1). */
export const backoffFor = (failures: number) => BACKOFF_MS[Math.min(failures, BACKOFF_MS.length) - 1]

const timerSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

const asRecord = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {}

export function createConsoleClient(ops: LaneOps, serviceId: string, options: ConsoleClientOptions): ConsoleClient {
  const sleep = options.sleep ?? timerSleep
  const state = shallowRef<ConnectionState>('connecting')
  let consoleId: string | null = null
  let cursor = 0
  let running = false
  let ended = false
  let stopPromise: Promise<void> | null = null

  const listeners = new Set<(bytes: Uint8Array) => void>()
  let outputBuffer: Uint8Array[] = []
  let outputTotal = 0
  let inputQueue: Uint8Array[] = []
  let inputTotal = 0
  let sending = false

  function reportLost(bytes: number, error: ConsoleError): void {
    if (bytes > 0) options.onInputLost?.({ bytes, error })
  }

  function deliver(bytes: Uint8Array): void {
    if (listeners.size === 0) {
      outputBuffer.push(bytes)
      outputTotal += bytes.length
      while (outputTotal > OUTPUT_BUFFER_BYTES && outputBuffer.length > 1) outputTotal -= outputBuffer.shift()!.length
      return
    }
    for (const listener of [...listeners]) {
      try {
        listener(bytes)
      } catch {
        // One broken listener must not stop the stream for the others.
      }
    }
  }

  function onOutput(listener: (bytes: Uint8Array) => void): () => void {
    const first = listeners.size === 0
    listeners.add(listener)
    if (first && outputBuffer.length) {
      const held = outputBuffer
      outputBuffer = []
      outputTotal = 0
      for (const chunk of held) listener(chunk)
    }
    return () => {
      listeners.delete(listener)
    }
  }

  function clearInput(): void {
    inputQueue = []
    inputTotal = 0
  }

  function end(sentence: string): void {
    if (ended) return
    running = false
    ended = true
    state.value = 'closed'
    clearInput()
    options.onEnd?.(sentence)
  }

  function send(bytes: Uint8Array): void {
    if (ended || bytes.length === 0) return
    inputQueue.push(bytes.slice())
    inputTotal += bytes.length
    while (inputTotal > INPUT_QUEUE_BYTES && inputQueue.length > 1) {
      const dropped = inputQueue.shift()!
      inputTotal -= dropped.length
      reportLost(dropped.length, { code: 'input_overflow', message: 'input arrived faster than the machine took it' })
    }
    void pump()
  }

  function takePiece(): Uint8Array {
    const parts: Uint8Array[] = []
    let size = 0
    while (inputQueue.length && size < INPUT_PIECE_BYTES) {
      const head = inputQueue[0]
      const room = INPUT_PIECE_BYTES - size
      if (head.length <= room) {
        parts.push(inputQueue.shift()!)
        size += head.length
      } else {
        parts.push(head.subarray(0, room))
        inputQueue[0] = head.subarray(room)
        size += room
      }
    }
    inputTotal -= size
    const piece = new Uint8Array(size)
    let at = 0
    for (const part of parts) {
      piece.set(part, at)
      at += part.length
    }
    return piece
  }

  async function pump(): Promise<void> {
    if (sending || consoleId === null) return
    sending = true
    let failures = 0
    try {
      while (running && inputQueue.length && consoleId !== null) {
        const piece = takePiece()
        try {
          await ops.input(consoleId, encodeBase64(piece))
          failures = 0
        } catch (failure) {
          const error = normaliseConsoleError(failure)
          if (!running) return
          if (error.code === 'console_unknown') {
            end(error.message || CONSOLE_CLOSED)
            return
          }
          if (error.code === 'bridge_disconnected') {
            // Never reached the service: safe to send again.
            inputQueue.unshift(piece)
            inputTotal += piece.length
          } else {
            // The service may or may not have taken it (a time-out): sending it
            // again could type it twice, so it is reported instead.
            reportLost(piece.length, error)
          }
          failures++
          if (failures >= FAILURE_LIMIT) {
            end(LOST_TOUCH)
            return
          }
          await sleep(backoffFor(failures))
        }
      }
    } finally {
      sending = false
    }
  }

  async function pollLoop(): Promise<void> {
    let failures = 0
    while (running && consoleId !== null) {
      let reply: unknown
      try {
        reply = await ops.poll(consoleId, cursor, POLL_WAIT_MS)
      } catch (failure) {
        if (!running) return
        const error = normaliseConsoleError(failure)
        if (error.code === 'console_unknown') {
          end(error.message || CONSOLE_CLOSED)
          return
        }
        failures++
        state.value = 'connecting'
        if (failures >= FAILURE_LIMIT) {
          end(LOST_TOUCH)
          return
        }
        await sleep(backoffFor(failures))
        continue
      }
      if (!running) return
      failures = 0
      state.value = 'open'
      const answer = asRecord(reply)
      if (answer.restarted === true) {
        clearInput()
        options.onRestarted?.()
        if (!running) return
      }
      if (typeof answer.b64 === 'string' && answer.b64 !== '') {
        const bytes = decodeBase64Strict(answer.b64)
        if (bytes && bytes.length) deliver(bytes)
      }
      // The cursor never goes back.
      if (typeof answer.cursor === 'number' && answer.cursor >= cursor) cursor = answer.cursor
      if (answer.ended === true) {
        end(typeof answer.sentence === 'string' && answer.sentence !== '' ? answer.sentence : CONSOLE_CLOSED)
        return
      }
    }
  }

  async function start(): Promise<void> {
    if (running || ended) return
    running = true
    state.value = 'connecting'
    let reply: unknown
    try {
      reply = await ops.open(serviceId, options.cols, options.rows)
    } catch (failure) {
      running = false
      ended = true
      state.value = 'closed'
      throw normaliseConsoleError(failure)
    }
    const answer = asRecord(reply)
    const opened = typeof answer.console === 'string' ? answer.console : null
    if (stopPromise) {
      // Stopped while the open was under way: the new console is not wanted.
      if (opened !== null) await ops.close(opened).catch(() => undefined)
      return
    }
    if (opened === null) {
      running = false
      ended = true
      state.value = 'closed'
      throw { code: 'bridge_bad_answer', message: 'the background service opened no console' }
    }
    consoleId = opened
    cursor = typeof answer.cursor === 'number' && Number.isFinite(answer.cursor) ? answer.cursor : 0
    state.value = 'open'
    void pump()
    void pollLoop()
  }

  function stop(): Promise<void> {
    if (stopPromise) return stopPromise
    running = false
    ended = true
    state.value = 'closed'
    clearInput()
    const id = consoleId
    stopPromise = id === null ? Promise.resolve() : ops.close(id).then(() => undefined, () => undefined)
    return stopPromise
  }

  const transport: ConsoleTransport = {
    send,
    onOutput,
    get state() {
      return state.value
    },
  }

  return { transport, state, start, stop, cursor: () => cursor }
}
