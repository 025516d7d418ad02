// Raw deflate (no header) inflated by our own decoder, so that the output
// limit is exact on every platform: nothing beyond the limit is ever written
// or allocated, whatever the compressed data claims.
//
// Codes are decoded through lookup tables indexed by the next few bits of the
// stream; the rare codes longer than a table's index fall back to a walk of
// the canonical code, one bit at a time.

class Refused extends Error {}

const LENGTH_BASE = Uint16Array.of(3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258)
const LENGTH_EXTRA = Uint8Array.of(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0)
const DIST_BASE = Uint16Array.of(
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
  8193, 12289, 16385, 24577,
)
const DIST_EXTRA = Uint8Array.of(0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13)
/** The order in which a dynamic block lists its code-length code lengths. */
const CLEN_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]

/** Index bits of the lookup tables: literal/length codes, distance codes. */
export const LITERAL_TABLE_BITS = 10
export const DISTANCE_TABLE_BITS = 8

/**
 * A Huffman code. `fast[next bits]` is (symbol << 4) | code length for every
 * code no longer than the table's index, and 0 where the next bits start a
 * longer code or no code at all; `counts` and `symbols` describe the whole
 * canonical code for those.
 */
interface Huffman {
  fast: Uint16Array
  mask: number
  counts: Uint16Array
  symbols: Uint16Array
}

function buildHuffman(lengths: ArrayLike<number>, offset: number, n: number, tableBits: number): Huffman {
  const counts = new Uint16Array(16)
  let longest = 0
  for (let i = 0; i < n; i++) {
    const length = lengths[offset + i]
    counts[length]++
    if (length > longest) longest = length
  }
  counts[0] = 0
  // An over-subscribed set of lengths describes no code.
  let left = 1
  for (let bits = 1; bits < 16; bits++) {
    left = left * 2 - counts[bits]
    if (left < 0) throw new Refused()
  }
  const firsts = new Uint16Array(16)
  for (let bits = 1; bits < 16; bits++) firsts[bits] = firsts[bits - 1] + counts[bits - 1]
  const symbols = new Uint16Array(n)
  for (let i = 0; i < n; i++) {
    const length = lengths[offset + i]
    if (length) symbols[firsts[length]++] = i
  }

  const bits = Math.min(tableBits, longest)
  const fast = new Uint16Array(1 << bits)
  // Canonical codes in symbol order; the stream sends a code's first bit
  // first, so the table is indexed by the code reversed.
  const next = new Uint16Array(16)
  for (let length = 1, code = 0; length < 16; length++) {
    code = (code + counts[length - 1]) << 1
    next[length] = code
  }
  for (let i = 0; i < n; i++) {
    const length = lengths[offset + i]
    if (length === 0 || length > bits) continue
    const code = next[length]++
    let reversed = 0
    for (let b = 0; b < length; b++) reversed |= ((code >> b) & 1) << (length - 1 - b)
    const entry = (i << 4) | length
    for (let at = reversed; at < fast.length; at += 1 << length) fast[at] = entry
  }
  return { fast, mask: fast.length - 1, counts, symbols }
}

/** The entry for a code the table does not hold, read from `hold` (at least 15 bits); 0 when there is none. */
function decodeLong(table: Huffman, hold: number): number {
  let code = 0
  let first = 0
  let index = 0
  for (let length = 1; length < 16; length++) {
    code |= hold & 1
    hold >>>= 1
    const count = table.counts[length]
    if (code - first < count) return (table.symbols[index + code - first] << 4) | length
    index += count
    first = (first + count) << 1
    code <<= 1
  }
  return 0
}

const FIXED = (() => {
  const lengths = new Uint8Array(288 + 30)
  lengths.fill(8, 0, 144)
  lengths.fill(9, 144, 256)
  lengths.fill(7, 256, 280)
  lengths.fill(8, 280, 288)
  lengths.fill(5, 288, 318)
  return {
    literals: buildHuffman(lengths, 0, 288, LITERAL_TABLE_BITS),
    distances: buildHuffman(lengths, 288, 30, DISTANCE_TABLE_BITS),
  }
})()

/**
 * The stream's bits, least significant first. Past the end of the input it
 * reads zero bytes, so a decoding step never checks for the end; `overrun`
 * tells whether any of those were actually used.
 */
class Bits {
  at = 0
  hold = 0
  count = 0
  constructor(readonly input: Uint8Array) {}

  /** At least 24 bits in `hold`. */
  fill(): void {
    const input = this.input
    while (this.count < 24) {
      if (this.at < input.length) this.hold |= input[this.at] << this.count
      else if ((this.at - input.length) * 8 > this.count) throw new Refused()
      this.at++
      this.count += 8
    }
  }

  take(n: number): number {
    if (this.count < n) this.fill()
    const value = this.hold & ((1 << n) - 1)
    this.hold >>>= n
    this.count -= n
    return value
  }

  decode(table: Huffman): number {
    this.fill()
    const entry = table.fast[this.hold & table.mask] || decodeLong(table, this.hold)
    if (entry === 0) throw new Refused()
    this.hold >>>= entry & 15
    this.count -= entry & 15
    return entry >>> 4
  }

  /** Bytes consumed so far, a started byte counted whole. */
  position(): number {
    return (this.at * 8 - this.count + 7) >> 3
  }

  overrun(): boolean {
    return this.at * 8 - this.count > this.input.length * 8
  }

  /** Drops the bits of the current byte and gives back the whole bytes read ahead. */
  alignToByte(): void {
    if (this.overrun()) throw new Refused()
    this.at = this.position()
    this.hold = 0
    this.count = 0
  }
}

/**
 * The output so far, in `bytes`, which never reaches past the limit: the
 * decoder writes anywhere in it without checking the limit, and asks for
 * `room` only when `bytes` is full.
 */
class Output {
  length = 0
  bytes: Uint8Array
  constructor(
    buffer: Uint8Array,
    readonly limit: number,
  ) {
    this.bytes = buffer.length > limit ? buffer.subarray(0, Math.max(0, limit)) : buffer
  }

  /** Room for `n` more bytes, growing by doubling but never past the limit. */
  room(n: number): Uint8Array {
    const needed = this.length + n
    if (needed > this.limit) throw new Refused()
    if (needed > this.bytes.length) {
      const grown = new Uint8Array(Math.min(this.limit, Math.max(needed, this.bytes.length * 2)))
      grown.set(this.bytes.subarray(0, this.length))
      this.bytes = grown
    }
    return this.bytes
  }
}

/** The last byte of the stream, or past its end a zero byte. */
function lastByte(input: Uint8Array, at: number): number {
  return at < input.length ? input[at] : 0
}

/** Copies below this length go byte by byte: cheaper than a native call. */
const SHORT_COPY = 16

/**
 * One block of Huffman-coded data, up to its end-of-block code. The bit state
 * lives in locals here. `hold` never holds more than 31 bits, so shifts stay
 * within a positive 32-bit integer; it is topped up 16 bits at a time, which
 * covers any one code or any one run of extra bits.
 */
function inflateCodes(bits: Bits, output: Output, literals: Huffman, distances: Huffman): void {
  const input = bits.input
  const end = input.length
  let at = bits.at
  let hold = bits.hold
  let count = bits.count
  let out = output.bytes
  let words = new Uint32Array(out.buffer, 0, out.length >> 2)
  let length = output.length
  const literalFast = literals.fast
  const literalMask = literals.mask
  const distanceFast = distances.fast
  const distanceMask = distances.mask

  for (;;) {
    // Past the end the stream reads as zero bytes; a few of those may be read
    // ahead unused, more mean the stream ended inside this block.
    if (count < 16) {
      if (at > end + 4) throw new Refused()
      hold |= (at + 1 < end ? input[at] | (input[at + 1] << 8) : lastByte(input, at)) << count
      at += 2
      count += 16
    }
    let entry = literalFast[hold & literalMask] || decodeLong(literals, hold)
    if (entry === 0) throw new Refused()
    hold >>= entry & 15
    count -= entry & 15
    const symbol = entry >> 4
    if (symbol < 256) {
      if (length === out.length) {
        output.length = length
        out = output.room(1)
        words = new Uint32Array(out.buffer, 0, out.length >> 2)
      }
      out[length++] = symbol
      // A second literal from the bits at hand, when its code is in the table.
      entry = literalFast[hold & literalMask]
      if (entry !== 0 && entry < 256 << 4 && (entry & 15) <= count) {
        hold >>= entry & 15
        count -= entry & 15
        if (length === out.length) {
          output.length = length
          out = output.room(1)
          words = new Uint32Array(out.buffer, 0, out.length >> 2)
        }
        out[length++] = entry >> 4
      }
      continue
    }
    if (symbol === 256) break

    const lengthCode = symbol - 257
    if (lengthCode >= 29) throw new Refused()
    let copy = LENGTH_BASE[lengthCode]
    const lengthExtra = LENGTH_EXTRA[lengthCode]
    if (lengthExtra) {
      if (count < lengthExtra) {
        hold |= (at + 1 < end ? input[at] | (input[at + 1] << 8) : lastByte(input, at)) << count
        at += 2
        count += 16
      }
      copy += hold & ((1 << lengthExtra) - 1)
      hold >>= lengthExtra
      count -= lengthExtra
    }

    if (count < 16) {
      hold |= (at + 1 < end ? input[at] | (input[at + 1] << 8) : lastByte(input, at)) << count
      at += 2
      count += 16
    }
    entry = distanceFast[hold & distanceMask] || decodeLong(distances, hold)
    if (entry === 0) throw new Refused()
    hold >>= entry & 15
    count -= entry & 15
    const distanceCode = entry >> 4
    if (distanceCode >= 30) throw new Refused()
    let distance = DIST_BASE[distanceCode]
    const distanceExtra = DIST_EXTRA[distanceCode]
    if (distanceExtra) {
      if (count < distanceExtra) {
        hold |= (at + 1 < end ? input[at] | (input[at + 1] << 8) : lastByte(input, at)) << count
        at += 2
        count += 16
      }
      distance += hold & ((1 << distanceExtra) - 1)
      hold >>= distanceExtra
      count -= distanceExtra
    }
    if (distance > length) throw new Refused()

    if (length + copy > out.length) {
      output.length = length
      out = output.room(copy)
      words = new Uint32Array(out.buffer, 0, out.length >> 2)
    }
    const stop = length + copy
    let from = length - distance
    if (copy < SHORT_COPY) {
      while (length < stop) out[length++] = out[from++]
    } else if (distance >= copy) {
      out.copyWithin(length, from, stop - distance)
      length = stop
    } else if (distance === 4 || distance === 1 || distance === 2) {
      // A repeat whose period divides a word: once a whole word of it lies
      // before an aligned position, the rest is that word filled.
      const ready = length + 4 - distance
      while ((length & 3) !== 0 || length < ready) out[length++] = out[from++]
      const last = stop >> 2
      words.fill(words[(length >> 2) - 1], length >> 2, last)
      length = last << 2
      from = length - distance
      while (length < stop) out[length++] = out[from++]
    } else {
      // The copy overlaps what it writes: it repeats the last `distance`
      // bytes, so each native copy can take everything written so far.
      let done = 0
      while (done < copy) {
        const piece = Math.min(distance + done, copy - done)
        out.copyWithin(length + done, from, from + piece)
        done += piece
      }
      length = stop
    }
  }

  bits.at = at
  bits.hold = hold
  bits.count = count
  output.length = length
}

function inflateStored(bits: Bits, output: Output): void {
  bits.alignToByte()
  const input = bits.input
  const at = bits.at
  if (at + 4 > input.length) throw new Refused()
  const size = input[at] | (input[at + 1] << 8)
  const check = input[at + 2] | (input[at + 3] << 8)
  if ((size ^ 0xffff) !== check || at + 4 + size > input.length) throw new Refused()
  const out = output.room(size)
  out.set(input.subarray(at + 4, at + 4 + size), output.length)
  output.length += size
  bits.at = at + 4 + size
}

function inflateDynamic(bits: Bits, output: Output): void {
  const literalCount = bits.take(5) + 257
  const distanceCount = bits.take(5) + 1
  const clenCount = bits.take(4) + 4
  if (literalCount > 286 || distanceCount > 30) throw new Refused()
  const clens = new Uint8Array(19)
  for (let i = 0; i < clenCount; i++) clens[CLEN_ORDER[i]] = bits.take(3)
  const clenTable = buildHuffman(clens, 0, 19, 7)
  const lengths = new Uint8Array(literalCount + distanceCount)
  for (let i = 0; i < lengths.length; ) {
    const symbol = bits.decode(clenTable)
    if (symbol < 16) {
      lengths[i++] = symbol
      continue
    }
    let repeat: number
    let value = 0
    if (symbol === 16) {
      if (i === 0) throw new Refused()
      value = lengths[i - 1]
      repeat = 3 + bits.take(2)
    } else if (symbol === 17) repeat = 3 + bits.take(3)
    else repeat = 11 + bits.take(7)
    if (i + repeat > lengths.length) throw new Refused()
    lengths.fill(value, i, i + repeat)
    i += repeat
  }
  if (lengths[256] === 0) throw new Refused()
  inflateCodes(
    bits,
    output,
    buildHuffman(lengths, 0, literalCount, LITERAL_TABLE_BITS),
    buildHuffman(lengths, literalCount, distanceCount, DISTANCE_TABLE_BITS),
  )
}

/** Inflates the whole stream into `output`, or gives false when it is broken or passes the output's limit. */
function inflateStream(input: Uint8Array, output: Output): boolean {
  const bits = new Bits(input)
  try {
    let last = 0
    while (!last) {
      last = bits.take(1)
      const type = bits.take(2)
      if (type === 0) inflateStored(bits, output)
      else if (type === 1) inflateCodes(bits, output, FIXED.literals, FIXED.distances)
      else if (type === 2) inflateDynamic(bits, output)
      else throw new Refused()
    }
    // The stream must end in its last byte: short of it, the decoder used the
    // zero bytes it reads past the end; beyond, the rest is not part of it.
    return bits.position() === input.length
  } catch (error) {
    if (error instanceof Refused) return false
    throw error
  }
}

/** A first guess of the output's size when nothing better is known. */
const initialSize = (input: Uint8Array, maxOutput: number) => Math.max(0, Math.min(maxOutput, Math.max(1024, input.length * 4)))

/**
 * An inflater that keeps its output buffer from one call to the next, for a
 * caller that reads the output at once and lets it go: a stream of pictures
 * then neither allocates nor grows a buffer once the largest has been seen.
 * The buffer grows by doubling and never past the limit of the call that
 * grows it, so it holds at most the largest limit it was given.
 */
export class Inflater {
  private buffer: Uint8Array = new Uint8Array(0)

  /**
   * Like `inflateRawSync`, but the bytes given back are a view of this
   * inflater's buffer, valid until its next call: read them before then.
   */
  inflate(input: Uint8Array, maxOutput: number): Uint8Array | null {
    const output = new Output(this.buffer.length > 0 ? this.buffer : new Uint8Array(initialSize(input, maxOutput)), maxOutput)
    const done = inflateStream(input, output)
    // A call with a smaller limit works in the front of the buffer; a larger
    // output grew a new one.
    if (output.bytes.buffer !== this.buffer.buffer) this.buffer = output.bytes
    return done ? output.bytes.subarray(0, output.length) : null
  }
}

/** Streams of unknown size go through one kept buffer, their output copied out once at its exact size. */
const unsized = new Inflater()

/**
 * Inflates raw deflate, or gives nothing when the data is broken or its output
 * would pass `maxOutput`. A caller that knows the size it expects says so in
 * `expected`, and the output is made that size at once (never past
 * `maxOutput`). Without it, a buffer of the stream's own would be allocated,
 * grown and copied several times on its way to a large size; the kept buffer
 * and one exact copy cost one allocation.
 */
export function inflateRawSync(input: Uint8Array, maxOutput: number, expected = 0): Uint8Array | null {
  if (!(expected > 0)) {
    const view = unsized.inflate(input, maxOutput)
    return view && view.slice()
  }
  const output = new Output(new Uint8Array(Math.max(initialSize(input, maxOutput), Math.min(maxOutput, expected))), maxOutput)
  if (!inflateStream(input, output)) return null
  const { bytes, length } = output
  return bytes.length === length ? bytes : bytes.slice(0, length)
}
