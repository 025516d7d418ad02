// Cuts desk messages out of a console's byte stream. Desk messages ride in
// operating-system-command sequences numbered 7777 (ESC ] 7777 ; body BEL, or
// ESC \ in place of BEL); every other byte, broken or foreign sequences
// included, belongs to the terminal and comes back as text.
import { concatBytes } from './bytes'

export const ESC = 27
export const BEL = 7
const BRACKET = 93
const BACKSLASH = 92
/** What follows ESC ] in a desk introducer. */
const PREFIX = [55, 55, 55, 55, 59]
/** A picture field alone may hold 1,700,000 base64 characters; the rest is room for its message. */
export const DESK_BODY_MAX = 1_700_256
const BODY_CHUNK = 4096

export type FramerItem =
  | { kind: 'text'; bytes: Uint8Array }
  | { kind: 'seq'; body: Uint8Array; st: boolean }

export interface DeskFramer {
  /** The items found in these bytes, in order; a partial introducer or body waits for the next push. */
  push(bytes: Uint8Array): FramerItem[]
  /** The bytes of an unfinished introducer, to be shown as text; ends whatever was under way. */
  flush(): Uint8Array
  /** Sequences thrown away so far (too long or broken). */
  dropped(): number
  /** Back to plain text, discarding a partial body. */
  reset(): void
}

type State = 'ground' | 'esc' | 'prefix' | 'body' | 'body-esc' | 'skip' | 'skip-esc'

export function createDeskFramer(maxBody = DESK_BODY_MAX): DeskFramer {
  let state: State = 'ground'
  let matched = 0
  let droppedCount = 0
  // The body so far: full chunks plus the one being filled.
  let chunks: Uint8Array[] = []
  let current = new Uint8Array(BODY_CHUNK)
  let currentLength = 0
  let bodyLength = 0

  function clearBody(): void {
    chunks = []
    currentLength = 0
    bodyLength = 0
  }

  function takeBody(): Uint8Array {
    const body = new Uint8Array(bodyLength)
    let at = 0
    for (const chunk of chunks) {
      body.set(chunk, at)
      at += chunk.length
    }
    body.set(current.subarray(0, currentLength), at)
    clearBody()
    return body
  }

  function addToBody(byte: number): void {
    if (currentLength === BODY_CHUNK) {
      chunks.push(current)
      current = new Uint8Array(BODY_CHUNK)
      currentLength = 0
    }
    current[currentLength++] = byte
    bodyLength++
  }

  function dropBody(): void {
    clearBody()
    droppedCount++
  }

  function push(bytes: Uint8Array): FramerItem[] {
    const items: FramerItem[] = []
    // Runs of plain text are taken as slices; bytes of a broken introducer one by one.
    let pieces: Uint8Array[] = []
    let textLength = 0
    const text = {
      push(...values: number[]) {
        pieces.push(Uint8Array.from(values))
        textLength += values.length
      },
      slice(from: number, to: number) {
        if (to > from) {
          pieces.push(bytes.slice(from, to))
          textLength += to - from
        }
      },
    }
    const emitText = () => {
      if (textLength) items.push({ kind: 'text', bytes: pieces.length === 1 ? pieces[0] : concatBytes(pieces, textLength) })
      pieces = []
      textLength = 0
    }

    for (let i = 0; i < bytes.length; i++) {
      const byte = bytes[i]
      switch (state) {
        case 'ground': {
          const next = bytes.indexOf(ESC, i)
          const end = next < 0 ? bytes.length : next
          text.slice(i, end)
          i = end
          if (next >= 0) state = 'esc'
          break
        }
        case 'esc':
          if (byte === BRACKET) {
            state = 'prefix'
            matched = 0
          } else if (byte === ESC) {
            text.push(ESC)
          } else {
            text.push(ESC, byte)
            state = 'ground'
          }
          break
        case 'prefix':
          if (byte === PREFIX[matched]) {
            matched++
            if (matched === PREFIX.length) {
              emitText()
              clearBody()
              state = 'body'
            }
          } else {
            text.push(ESC, BRACKET, ...PREFIX.slice(0, matched))
            state = 'ground'
            i-- // looked at again in ground
          }
          break
        case 'body':
          if (byte === BEL) {
            items.push({ kind: 'seq', body: takeBody(), st: false })
            state = 'ground'
          } else if (byte === ESC) {
            state = 'body-esc'
          } else {
            addToBody(byte)
            if (bodyLength > maxBody) {
              dropBody()
              state = 'skip'
            }
          }
          break
        case 'body-esc':
          if (byte === BACKSLASH) {
            items.push({ kind: 'seq', body: takeBody(), st: true })
            state = 'ground'
          } else {
            // The ESC that broke the body may start a new sequence.
            dropBody()
            state = 'esc'
            i--
          }
          break
        case 'skip':
          if (byte === BEL) state = 'ground'
          else if (byte === ESC) state = 'skip-esc'
          break
        case 'skip-esc':
          state = byte === BACKSLASH ? 'ground' : 'skip'
          break
      }
    }
    emitText()
    return items
  }

  function flush(): Uint8Array {
    let out = new Uint8Array(0)
    if (state === 'esc') out = Uint8Array.of(ESC)
    else if (state === 'prefix') out = Uint8Array.from([ESC, BRACKET, ...PREFIX.slice(0, matched)])
    else if (state === 'body' || state === 'body-esc') dropBody()
    state = 'ground'
    matched = 0
    return out
  }

  function reset(): void {
    state = 'ground'
    matched = 0
    clearBody()
  }

  return { push, flush, dropped: () => droppedCount, reset }
}

const INTRODUCER = [ESC, BRACKET, ...PREFIX]

/** Wraps a body as a desk sequence, ended by BEL or, when asked, by ESC \. */
export function frameDeskMessage(body: Uint8Array, st = false): Uint8Array {
  const end = st ? [ESC, BACKSLASH] : [BEL]
  const out = new Uint8Array(INTRODUCER.length + body.length + end.length)
  out.set(INTRODUCER, 0)
  out.set(body, INTRODUCER.length)
  out.set(end, INTRODUCER.length + body.length)
  return out
}
