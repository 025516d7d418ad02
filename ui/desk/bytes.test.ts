import { constants, deflateRawSync, inflateRawSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import { utf8Length } from '@/lib/utf8'
import { decodeBase64Strict, decodeUtf8Strict, encodeBase64, inflateRaw } from './bytes'
import { Inflater } from './inflate'

describe('base64', () => {
  it('encodes with padding and decodes what it encodes', () => {
    expect(encodeBase64(new TextEncoder().encode('Ma'))).toBe('TWE=')
    const bytes = Uint8Array.from({ length: 20_000 }, (_, i) => (i * 7) & 255)
    expect(encodeBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'))
    expect(decodeBase64Strict(encodeBase64(bytes))).toEqual(bytes)
  })

  it.each([
    ['QQ=', 'a length that is not a multiple of 4'],
    ['QR==', 'spare bits that are not zero'],
    ['QUI=x', 'text after padding'],
    ['Q===', 'three padding characters'],
    ['QU=I', 'padding in the middle'],
    ['QUJD-w==', 'a character outside the standard alphabet'],
    ['QUJ\u00c9', 'a non-ASCII character'],
  ])('refuses %j: %s', (text) => {
    expect(decodeBase64Strict(text)).toBeNull()
  })

  it('refuses a decoded length over the limit before decoding', () => {
    expect(decodeBase64Strict('QUJD', 3)).toEqual(new Uint8Array([65, 66, 67]))
    expect(decodeBase64Strict('QUJDRA==', 3)).toBeNull()
  })
})

describe('UTF-8', () => {
  it('refuses invalid bytes and keeps a leading byte-order mark', () => {
    expect(decodeUtf8Strict(new Uint8Array([0xc3, 0x28]))).toBeNull()
    expect(decodeUtf8Strict(new Uint8Array([0xed, 0xa0, 0x80]))).toBeNull()
    expect(decodeUtf8Strict(new Uint8Array([0xef, 0xbb, 0xbf, 0x41]))).toBe('\ufeffA')
  })

  it.each([
    ['a', 1],
    ['é', 2],
    ['€', 3],
    ['😀', 4],
    ['\ud800', 3],
  ])('counts %j as %i bytes', (text, length) => {
    expect(utf8Length(text)).toBe(length)
  })
})

describe('raw inflate', () => {
  const text = new TextEncoder().encode('desk '.repeat(1000) + 'and some less repetitive text 0123456789')

  it.each([
    ['stored', 0],
    ['fixed or dynamic, fast', 1],
    ['dynamic, best', 9],
  ])('inflates %s blocks up to its limit', (_, level) => {
    const data = deflateRawSync(text, { level })
    expect(inflateRaw(data, text.length)).toEqual(text)
    expect(inflateRaw(data, text.length - 1)).toBeNull()
  })

  it('inflates data with back references across stored blocks', () => {
    const random = Uint8Array.from({ length: 70_000 }, (_, i) => (i * 2654435761) >>> 24)
    const mixed = new Uint8Array([...random, ...random.subarray(0, 30_000)])
    const out = inflateRaw(deflateRawSync(mixed), mixed.length)
    expect(out && Buffer.from(out).equals(Buffer.from(mixed))).toBe(true)
  })

  it('refuses a bomb at its limit however much it would give', () => {
    const bomb = deflateRawSync(new Uint8Array(32 * 1024 * 1024))
    expect(bomb.length).toBeLessThan(40_000)
    expect(inflateRaw(bomb, 1_228_800)).toBeNull()
  })

  it('inflates fixed-code blocks', () => {
    const data = deflateRawSync(text, { strategy: constants.Z_FIXED })
    expect(data[0] & 7).toBe(0b011) // final, fixed codes
    expect(inflateRaw(data, text.length)).toEqual(text)
  })

  it('decodes codes longer than its lookup tables, across stored, fixed and dynamic blocks', () => {
    const { data, size } = allKindsStream(true)
    const reference = new Uint8Array(inflateRawSync(data))
    expect(reference.length).toBe(size)
    expect(inflateRaw(data, size)).toEqual(reference)
    expect(inflateRaw(data, size, 16)).toEqual(reference)
    expect(inflateRaw(data, size, 1 << 20)).toEqual(reference)
    expect(inflateRaw(data, size - 1)).toBeNull()
  })

  it.each([
    ['a stored block', 0],
    ['a literal of a fixed block', 1],
    ['a copy of a fixed block', 2],
    ['a long-code literal', 3],
    ['a long-code copy of 258 bytes', 4],
  ])('takes output ending exactly at its limit with %s', (_, last) => {
    const { data, size } = streamEndingWith(last)
    expect(inflateRaw(data, size)).toEqual(new Uint8Array(inflateRawSync(data)))
    expect(inflateRaw(data, size - 1)).toBeNull()
  })

  it('gives nothing for bits that start no code of an incomplete code', () => {
    // Literal/length code: 'a' = 0, end of block = 10; 11 is no code.
    const lengths = new Array(286).fill(0)
    lengths[97] = 1
    lengths[256] = 2
    const block = (symbols: number[]) => {
      const w = new BitWriter()
      w.bits(1, 1)
      w.bits(2, 2)
      dynamicBlock(w, lengths, [1], symbols)
      return w.done()
    }
    expect(inflateRaw(block([97, 97, 256]), 10)).toEqual(Uint8Array.of(97, 97))
    const broken = new BitWriter()
    broken.bits(1, 1)
    broken.bits(2, 2)
    dynamicBlock(broken, lengths, [1], [97])
    broken.code(0b11, 2)
    expect(inflateRaw(broken.done(), 10)).toBeNull()
  })

  it.each([
    ['corrupt data', new Uint8Array([0xff, 0xff, 0xff])],
    ['a truncated stream', deflateRawSync(new TextEncoder().encode('truncated stream here, long enough')).subarray(0, 5)],
    ['bytes after the final block', new Uint8Array([...deflateRawSync(new TextEncoder().encode('x')), 0])],
    // 'x' in a fixed block is ab 00 00: the zero bits of its end code run into the cut byte.
    ['a stream cut inside its zero end code', Uint8Array.of(0xab, 0x00)],
    ['nothing at all', new Uint8Array(0)],
    ['a stored block whose length check fails', new Uint8Array([1, 2, 0, 0, 0, 1, 2])],
    ['a distance before the start', new Uint8Array([0x3, 0x2, 0x0])],
  ])('gives nothing for %s', (_, data) => {
    expect(inflateRaw(data, 1000)).toBeNull()
  })
})

describe('an inflater that keeps its buffer', () => {
  const long = Uint8Array.from({ length: 50_000 }, (_, i) => (i % 251) ^ (i >> 9))
  const short = new TextEncoder().encode('a short one')

  it('gives each stream exactly its own bytes, never those of a longer one before it', () => {
    const inflater = new Inflater()
    expect(inflater.inflate(deflateRawSync(long), long.length)).toEqual(long)
    const out = inflater.inflate(deflateRawSync(short), 1000)
    expect(out).toEqual(short)
    // A refused stream after a good one gives nothing rather than what the buffer held.
    expect(inflater.inflate(deflateRawSync(long).subarray(0, 100), long.length)).toBeNull()
    expect(inflater.inflate(new Uint8Array(0), long.length)).toBeNull()
  })

  it('leaves the caller of plain inflate its own bytes, which later streams do not touch', () => {
    const first = inflateRaw(deflateRawSync(long), long.length)
    const second = inflateRaw(deflateRawSync(short), 1000)
    expect(second).toEqual(short)
    expect(first).toEqual(long)
    expect(first?.buffer).not.toBe(second?.buffer)
  })

  it('keeps the limit of each call exact, whatever its buffer already holds', () => {
    const inflater = new Inflater()
    expect(inflater.inflate(deflateRawSync(long), long.length)).toEqual(long)
    // The buffer now has room for the long stream; the limit still refuses one byte over.
    const text = new TextEncoder().encode('desk '.repeat(1000))
    for (const level of [0, 1, 9]) {
      const data = deflateRawSync(text, { level })
      expect(inflater.inflate(data, text.length - 1)).toBeNull()
      expect(inflater.inflate(data, text.length)).toEqual(text)
    }
    const { data, size } = allKindsStream(true)
    expect(inflater.inflate(data, size - 1)).toBeNull()
    expect(inflater.inflate(data, size)).toEqual(new Uint8Array(inflateRawSync(data)))
  })

  it.each([
    ['doubles up to exactly the limit', 4096],
    ['stops growing at a limit between two doublings', 3096],
  ])('%s', (_, size) => {
    // Far more output than input: the first guess of 1 KiB doubles as it fills.
    const bytes = Uint8Array.from({ length: size }, (_, i) => (i * i) & 7)
    const data = deflateRawSync(bytes)
    expect(data.length * 4).toBeLessThan(1024)
    expect(new Inflater().inflate(data, size)).toEqual(bytes)
    expect(new Inflater().inflate(data, size - 1)).toBeNull()
    expect(inflateRaw(data, size)).toEqual(bytes)
    expect(inflateRaw(data, size - 1)).toBeNull()
  })

  it('refuses a bomb at its limit and then inflates the next stream', () => {
    const inflater = new Inflater()
    const bomb = deflateRawSync(new Uint8Array(4 * 1024 * 1024))
    expect(inflater.inflate(bomb, 1_228_800)).toBeNull()
    expect(inflater.inflate(deflateRawSync(short), 1_228_800)).toEqual(short)
  })
})

/** Deflate written bit by bit, least significant first, Huffman codes first bit first. */
class BitWriter {
  private bytes: number[] = []
  private hold = 0
  private count = 0

  bits(value: number, n: number): void {
    for (let i = 0; i < n; i++) this.bit((value >> i) & 1)
  }

  code(code: number, length: number): void {
    for (let i = length - 1; i >= 0; i--) this.bit((code >> i) & 1)
  }

  align(): void {
    while (this.count !== 0) this.bit(0)
  }

  byte(value: number): void {
    this.bits(value, 8)
  }

  done(): Uint8Array {
    this.align()
    return Uint8Array.from(this.bytes)
  }

  private bit(b: number): void {
    this.hold |= b << this.count
    if (++this.count === 8) {
      this.bytes.push(this.hold)
      this.hold = 0
      this.count = 0
    }
  }
}

/** Canonical codes of a set of code lengths. */
function canonical(lengths: number[]): number[] {
  const counts = new Array(16).fill(0)
  for (const length of lengths) if (length) counts[length]++
  const next = new Array(16).fill(0)
  for (let length = 1, code = 0; length < 16; length++) {
    code = (code + counts[length - 1]) << 1
    next[length] = code
  }
  return lengths.map((length) => (length ? next[length]++ : -1))
}

type DeflateSymbol = number | { length: number; distance: number }

const LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258]
const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0]
const DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577]
const DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13]
const codeOf = (bases: number[], value: number) => bases.filter((base) => base <= value).length - 1

/** Writes symbols (literals 0-255, 256 for the end, or copies) with the given codes. */
function writeSymbols(w: BitWriter, literal: (s: number) => [number, number], distance: (s: number) => [number, number], symbols: DeflateSymbol[]): void {
  for (const symbol of symbols) {
    if (typeof symbol === 'number') {
      w.code(...literal(symbol))
      continue
    }
    const lc = symbol.length === 258 ? 28 : codeOf(LENGTH_BASE.slice(0, 28), symbol.length)
    w.code(...literal(257 + lc))
    w.bits(symbol.length - LENGTH_BASE[lc], LENGTH_EXTRA[lc])
    const dc = codeOf(DIST_BASE, symbol.distance)
    w.code(...distance(dc))
    w.bits(symbol.distance - DIST_BASE[dc], DIST_EXTRA[dc])
  }
}

/** A dynamic block's header (code lengths sent plainly, 4 bits each) and its symbols. */
function dynamicBlock(w: BitWriter, literalLengths: number[], distanceLengths: number[], symbols: DeflateSymbol[]): void {
  w.bits(literalLengths.length - 257, 5)
  w.bits(distanceLengths.length - 1, 5)
  w.bits(19 - 4, 4)
  // Code-length code: 0-15 all 4 bits long, the repeat codes unused.
  const order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
  for (const symbol of order) w.bits(symbol < 16 ? 4 : 0, 3)
  for (const length of [...literalLengths, ...distanceLengths]) w.code(length, 4)
  const literalCodes = canonical(literalLengths)
  const distanceCodes = canonical(distanceLengths)
  writeSymbols(w, (s) => [literalCodes[s], literalLengths[s]], (s) => [distanceCodes[s], distanceLengths[s]], symbols)
}

function fixedBlock(w: BitWriter, symbols: DeflateSymbol[]): void {
  const literal = (s: number): [number, number] =>
    s < 144 ? [0x30 + s, 8] : s < 256 ? [0x190 + s - 144, 9] : s < 280 ? [s - 256, 7] : [0xc0 + s - 280, 8]
  writeSymbols(w, literal, (s) => [s, 5], symbols)
}

function storedBlock(w: BitWriter, bytes: number[]): void {
  w.align()
  w.byte(bytes.length & 255)
  w.byte(bytes.length >> 8)
  w.byte(~bytes.length & 255)
  w.byte((~bytes.length >> 8) & 255)
  for (const b of bytes) w.byte(b)
}

/**
 * Literal/length codes of 1 to 15 bits: 'a' 1 bit, 'b' 2, end of block 3,
 * length code 265 (11-12 bytes) 4, 'c' to 'm' 5 to 15, and length code 285
 * (258 bytes) 15; so 'i' on and 258-byte copies are longer than the decoder's
 * 10-bit table. Distance codes 0-13 take 1 to 14 bits and 14-15 take 15, past
 * its 8-bit table from code 8 on.
 */
const LONG_LITERALS = (() => {
  const lengths = new Array(286).fill(0)
  const chain = [97, 98, 256, 265, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109]
  chain.forEach((symbol, i) => (lengths[symbol] = i + 1))
  lengths[285] = 15
  return lengths
})()
const LONG_DISTANCES = Array.from({ length: 16 }, (_, i) => Math.min(i + 1, 15))

/** How many bytes symbols give. */
const sizeOf = (symbols: DeflateSymbol[]) => symbols.reduce<number>((n, s) => n + (typeof s === 'number' ? (s === 256 ? 0 : 1) : s.length), 0)

/** A stored block, a fixed block and a dynamic block of long codes whose copies reach back across all of them. */
function allKindsStream(final: boolean): { data: Uint8Array; size: number; w: BitWriter } {
  const w = new BitWriter()
  const stored = Array.from({ length: 300 }, (_, i) => (i * 37) & 255)
  w.bits(0, 1)
  w.bits(0, 2)
  storedBlock(w, stored)
  const fixed: DeflateSymbol[] = [0, 143, 144, 255, { length: 10, distance: 4 }, { length: 258, distance: 1 }, { length: 100, distance: 300 }, 256]
  w.bits(0, 1)
  w.bits(1, 2)
  fixedBlock(w, fixed)
  const dynamic: DeflateSymbol[] = [97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109]
  for (let dc = 0; dc < 16; dc++) {
    dynamic.push({ length: 11, distance: DIST_BASE[dc] }, { length: 12, distance: DIST_BASE[dc] + (1 << DIST_EXTRA[dc]) - 1 })
    dynamic.push({ length: 258, distance: DIST_BASE[dc] + (DIST_EXTRA[dc] ? 1 : 0) })
  }
  dynamic.push(109, 256)
  w.bits(final ? 1 : 0, 1)
  w.bits(2, 2)
  dynamicBlock(w, LONG_LITERALS, LONG_DISTANCES, dynamic)
  return { data: final ? w.done() : new Uint8Array(), size: stored.length + sizeOf(fixed) + sizeOf(dynamic), w }
}

/** The stream above, then a final block whose last output is of the given kind. */
function streamEndingWith(kind: number): { data: Uint8Array; size: number } {
  const { w, size } = allKindsStream(false)
  w.bits(1, 1)
  let more: number
  if (kind === 0) {
    w.bits(0, 2)
    storedBlock(w, [1, 2, 3])
    more = 3
  } else if (kind <= 2) {
    w.bits(1, 2)
    const symbols: DeflateSymbol[] = kind === 1 ? [200, 256] : [200, { length: 30, distance: 7 }, 256]
    fixedBlock(w, symbols)
    more = sizeOf(symbols)
  } else {
    w.bits(2, 2)
    const symbols: DeflateSymbol[] = kind === 3 ? [108, 109, 256] : [108, { length: 258, distance: 2 }, 256]
    dynamicBlock(w, LONG_LITERALS, LONG_DISTANCES, symbols)
    more = sizeOf(symbols)
  }
  return { data: w.done(), size: size + more }
}
