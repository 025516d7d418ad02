// Raw deflate (no header) inflated by our own small decoder, so that the
// output limit is exact on every platform: nothing beyond the limit is ever
// written, whatever the compressed data claims.

class Refused extends Error {}

const LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258]
const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0]
const DIST_BASE = [
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
  8193, 12289, 16385, 24577,
]
const DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13]
/** The order in which a dynamic block lists its code-length code lengths. */
const CLEN_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]

interface Huffman {
  counts: Uint16Array
  symbols: Uint16Array
}

function buildHuffman(lengths: ArrayLike<number>, offset: number, n: number): Huffman {
  const counts = new Uint16Array(16)
  for (let i = 0; i < n; i++) counts[lengths[offset + i]]++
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
  return { counts, symbols }
}

const FIXED = (() => {
  const lengths = new Uint8Array(288 + 30)
  lengths.fill(8, 0, 144)
  lengths.fill(9, 144, 256)
  lengths.fill(7, 256, 280)
  lengths.fill(8, 280, 288)
  lengths.fill(5, 288, 318)
  return { literals: buildHuffman(lengths, 0, 288), distances: buildHuffman(lengths, 288, 30) }
})()

/** Inflates raw deflate, or gives nothing when the data is broken or its output would pass `maxOutput`. */
export function inflateRawSync(input: Uint8Array, maxOutput: number): Uint8Array | null {
  let at = 0
  let bitBuffer = 0
  let bitCount = 0
  let out = new Uint8Array(Math.max(0, Math.min(maxOutput, Math.max(1024, input.length * 4))))
  let length = 0

  const bits = (n: number): number => {
    while (bitCount < n) {
      if (at >= input.length) throw new Refused()
      bitBuffer |= input[at++] << bitCount
      bitCount += 8
    }
    const value = bitBuffer & ((1 << n) - 1)
    bitBuffer >>>= n
    bitCount -= n
    return value
  }

  const decode = (table: Huffman): number => {
    let code = 0
    let first = 0
    let index = 0
    for (let len = 1; len < 16; len++) {
      code |= bits(1)
      const count = table.counts[len]
      if (code - first < count) return table.symbols[index + code - first]
      index += count
      first = (first + count) << 1
      code <<= 1
    }
    throw new Refused()
  }

  const room = (n: number) => {
    if (length + n > maxOutput) throw new Refused()
    if (length + n > out.length) {
      const grown = new Uint8Array(Math.min(maxOutput, Math.max(length + n, out.length * 2)))
      grown.set(out.subarray(0, length))
      out = grown
    }
  }

  const stored = () => {
    bitBuffer = 0
    bitCount = 0
    if (at + 4 > input.length) throw new Refused()
    const size = input[at] | (input[at + 1] << 8)
    const check = input[at + 2] | (input[at + 3] << 8)
    at += 4
    if ((size ^ 0xffff) !== check || at + size > input.length) throw new Refused()
    room(size)
    out.set(input.subarray(at, at + size), length)
    length += size
    at += size
  }

  const compressed = (literals: Huffman, distances: Huffman) => {
    for (;;) {
      const symbol = decode(literals)
      if (symbol < 256) {
        room(1)
        out[length++] = symbol
        continue
      }
      if (symbol === 256) return
      const lengthCode = symbol - 257
      if (lengthCode >= 29) throw new Refused()
      const copy = LENGTH_BASE[lengthCode] + bits(LENGTH_EXTRA[lengthCode])
      const distCode = decode(distances)
      if (distCode >= 30) throw new Refused()
      const distance = DIST_BASE[distCode] + bits(DIST_EXTRA[distCode])
      if (distance > length) throw new Refused()
      room(copy)
      for (let i = 0; i < copy; i++, length++) out[length] = out[length - distance]
    }
  }

  const dynamic = () => {
    const literalCount = bits(5) + 257
    const distanceCount = bits(5) + 1
    const clenCount = bits(4) + 4
    if (literalCount > 286 || distanceCount > 30) throw new Refused()
    const clens = new Uint8Array(19)
    for (let i = 0; i < clenCount; i++) clens[CLEN_ORDER[i]] = bits(3)
    const clenTable = buildHuffman(clens, 0, 19)
    const lengths = new Uint8Array(literalCount + distanceCount)
    for (let i = 0; i < lengths.length; ) {
      const symbol = decode(clenTable)
      if (symbol < 16) {
        lengths[i++] = symbol
        continue
      }
      let repeat: number
      let value = 0
      if (symbol === 16) {
        if (i === 0) throw new Refused()
        value = lengths[i - 1]
        repeat = 3 + bits(2)
      } else if (symbol === 17) repeat = 3 + bits(3)
      else repeat = 11 + bits(7)
      if (i + repeat > lengths.length) throw new Refused()
      lengths.fill(value, i, i + repeat)
      i += repeat
    }
    if (lengths[256] === 0) throw new Refused()
    compressed(buildHuffman(lengths, 0, literalCount), buildHuffman(lengths, literalCount, distanceCount))
  }

  try {
    let last = 0
    while (!last) {
      last = bits(1)
      const type = bits(2)
      if (type === 0) stored()
      else if (type === 1) compressed(FIXED.literals, FIXED.distances)
      else if (type === 2) dynamic()
      else throw new Refused()
    }
    // Anything after the final block is not part of the stream.
    if (at !== input.length) return null
    return out.length === length ? out : out.slice(0, length)
  } catch (error) {
    if (error instanceof Refused) return null
    throw error
  }
}
