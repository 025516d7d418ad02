import { deflateRawSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import { decodeBase64Strict, decodeUtf8Strict, encodeBase64, inflateRaw, utf8Length } from './bytes'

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

  it.each([
    ['corrupt data', new Uint8Array([0xff, 0xff, 0xff])],
    ['a truncated stream', deflateRawSync(new TextEncoder().encode('truncated stream here, long enough')).subarray(0, 5)],
    ['bytes after the final block', new Uint8Array([...deflateRawSync(new TextEncoder().encode('x')), 0])],
    ['nothing at all', new Uint8Array(0)],
    ['a stored block whose length check fails', new Uint8Array([1, 2, 0, 0, 0, 1, 2])],
    ['a distance before the start', new Uint8Array([0x3, 0x2, 0x0])],
  ])('gives nothing for %s', (_, data) => {
    expect(inflateRaw(data, 1000)).toBeNull()
  })
})
