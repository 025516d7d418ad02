// Byte helpers shared by the desk's parsers: strict base64 and UTF-8, and raw
// inflate that never holds more output than its caller allows.
import { inflateRawSync } from './inflate'

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
const DECODE = new Int16Array(128).fill(-1)
for (let i = 0; i < ALPHABET.length; i++) DECODE[ALPHABET.charCodeAt(i)] = i

/** Standard base64 with '=' padding. */
export function encodeBase64(bytes: Uint8Array): string {
  const parts: string[] = []
  let line = ''
  for (let i = 0; i < bytes.length; i += 3) {
    const a = bytes[i]
    const b = i + 1 < bytes.length ? bytes[i + 1] : 0
    const c = i + 2 < bytes.length ? bytes[i + 2] : 0
    line += ALPHABET[a >> 2] + ALPHABET[((a & 3) << 4) | (b >> 4)]
    line += i + 1 < bytes.length ? ALPHABET[((b & 15) << 2) | (c >> 6)] : '='
    line += i + 2 < bytes.length ? ALPHABET[c & 63] : '='
    // Joined in pieces so that a long input never builds one huge string step by step.
    if (line.length >= 8192) {
      parts.push(line)
      line = ''
    }
  }
  parts.push(line)
  return parts.join('')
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
  const end = text.length - padding
  const out = new Uint8Array(decodedLength)
  let bits = 0
  let held = 0
  let o = 0
  for (let i = 0; i < end; i++) {
    const code = text.charCodeAt(i)
    const value = code < 128 ? DECODE[code] : -1
    if (value < 0) return null
    bits = (bits << 6) | value
    held += 6
    if (held >= 8) {
      held -= 8
      out[o++] = (bits >> held) & 0xff
    }
  }
  // What is left over must be the zero spare bits of the last character.
  if ((bits & ((1 << held) - 1)) !== 0) return null
  return out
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

/** The length of `text` in UTF-8, a surrogate pair counted once as 4 bytes. */
export function utf8Length(text: string): number {
  let length = 0
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i)
    if (unit < 0x80) length += 1
    else if (unit < 0x800) length += 2
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      length += 4
      i++
    } else length += 3
  }
  return length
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
 * gives nothing.
 */
export function inflateRaw(bytes: Uint8Array, maxOutput: number): Uint8Array | null {
  return inflateRawSync(bytes, maxOutput)
}
