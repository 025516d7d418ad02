// Byte helpers shared by the desk's parsers: strict base64 and UTF-8, and raw
// inflate that never holds more output than its caller allows.
import { inflateRawSync } from './inflate'

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
const DECODE = new Int16Array(128).fill(-1)
for (let i = 0; i < ALPHABET.length; i++) DECODE[ALPHABET.charCodeAt(i)] = i

const ALPHABET_CODES = Uint8Array.from(ALPHABET, (ch) => ch.charCodeAt(0))
const PAD = 61
const asciiDecoder = new TextDecoder()

/** Standard base64 with '=' padding. */
export function encodeBase64(bytes: Uint8Array): string {
  const codes = new Uint8Array(Math.ceil(bytes.length / 3) * 4)
  let o = 0
  let i = 0
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]
    codes[o++] = ALPHABET_CODES[n >> 18]
    codes[o++] = ALPHABET_CODES[(n >> 12) & 63]
    codes[o++] = ALPHABET_CODES[(n >> 6) & 63]
    codes[o++] = ALPHABET_CODES[n & 63]
  }
  const rest = bytes.length - i
  if (rest > 0) {
    const n = (bytes[i] << 16) | (rest === 2 ? bytes[i + 1] << 8 : 0)
    codes[o++] = ALPHABET_CODES[n >> 18]
    codes[o++] = ALPHABET_CODES[(n >> 12) & 63]
    codes[o++] = rest === 2 ? ALPHABET_CODES[(n >> 6) & 63] : PAD
    codes[o++] = PAD
  }
  // All ASCII, so the UTF-8 decoder turns the codes into text in one native step.
  return asciiDecoder.decode(codes)
}

/**
 * Standard base64, refused unless it is exactly canonical: a length that is a
 * multiple of 4, at most two '=' at the end, only the standard alphabet, and
 * zero spare bits in the last character. Nothing when refused or when the
 * decoded length would pass `maxLength`.
 */
export function decodeBase64Strict(text: string, maxLength = Infinity): Uint8Array | null {
  if (typeof text !== 'string' || text.length % 4 !== 0) return null
  let padding = 0
  if (text.endsWith('==')) padding = 2
  else if (text.endsWith('=')) padding = 1
  const decodedLength = (text.length / 4) * 3 - padding
  if (decodedLength > maxLength) return null
  const out = new Uint8Array(decodedLength)
  const whole = (text.length - (padding ? 4 : 0)) / 4
  let o = 0
  for (let q = 0, at = 0; q < whole; q++, at += 4) {
    const a = sextet(text, at)
    const b = sextet(text, at + 1)
    const c = sextet(text, at + 2)
    const d = sextet(text, at + 3)
    if ((a | b | c | d) < 0) return null
    const n = (a << 18) | (b << 12) | (c << 6) | d
    out[o++] = n >> 16
    out[o++] = (n >> 8) & 255
    out[o++] = n & 255
  }
  if (padding) {
    const at = text.length - 4
    const a = sextet(text, at)
    const b = sextet(text, at + 1)
    const c = padding === 1 ? sextet(text, at + 2) : 0
    if ((a | b | c) < 0) return null
    // The spare bits of the last character before the padding must be zero.
    if (padding === 2 ? (b & 15) !== 0 : (c & 3) !== 0) return null
    const n = (a << 18) | (b << 12) | (c << 6)
    out[o++] = n >> 16
    if (padding === 1) out[o++] = (n >> 8) & 255
  }
  return out
}

function sextet(text: string, at: number): number {
  const code = text.charCodeAt(at)
  return code < 128 ? DECODE[code] : -1
}

const strictDecoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true })
const encoder = new TextEncoder()

/** UTF-8 that must be valid; a leading byte-order mark stays a character. */
export function decodeUtf8Strict(bytes: Uint8Array): string | null {
  try {
    return strictDecoder.decode(bytes)
  } catch {
    return null
  }
}

export function encodeUtf8(text: string): Uint8Array {
  return encoder.encode(text)
}

export function concatBytes(chunks: readonly Uint8Array[], total?: number): Uint8Array {
  const size = total ?? chunks.reduce((sum, chunk) => sum + chunk.length, 0)
  const out = new Uint8Array(size)
  let at = 0
  for (const chunk of chunks) {
    out.set(chunk, at)
    at += chunk.length
  }
  return out
}

/**
 * Raw deflate (no header). Inflation stops the moment the output would pass
 * `maxOutput`, so a small bomb never costs more than the limit; broken data
 * gives nothing. `expected` is the size the caller expects, if it knows.
 */
export function inflateRaw(bytes: Uint8Array, maxOutput: number, expected?: number): Uint8Array | null {
  return inflateRawSync(bytes, maxOutput, expected)
}
