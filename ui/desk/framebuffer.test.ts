import { deflateRawSync } from 'node:zlib'
import { describe, expect, it } from 'vitest'
import { encodeBase64 } from './bytes'
import { decodeFramebufferMessage, fitPicture, type Frame } from './framebuffer'

const RED = [255, 0, 0, 255]
const message = (w: number, h: number, payload: number[] | Uint8Array) => `fb;${w};${h};${encodeBase64(Uint8Array.from(payload))}`
const deflated = (format: number, inflated: number[]) => [format, ...deflateRawSync(Uint8Array.from(inflated))]
const frame = (w: number, h: number, fill = 0): Frame => ({ kind: 'frame', width: w, height: h, rgba: new Uint8Array(w * h * 4).fill(fill) })
/** One delta rectangle: x, y, w, h (16-bit big-endian), palette size − 1, palette, indices. */
const rect = (x: number, y: number, w: number, h: number, palette: number[][], indices: number[]) => [
  x >> 8, x & 255, y >> 8, y & 255, w >> 8, w & 255, h >> 8, h & 255, palette.length - 1, ...palette.flat(), ...indices,
]
const rgbaOf = (result: ReturnType<typeof decodeFramebufferMessage>) =>
  result && result.kind === 'frame' ? Array.from(result.rgba) : result

describe('framebuffer messages', () => {
  it('reads "fbclose" as a close', () => {
    expect(decodeFramebufferMessage('fbclose')).toEqual({ kind: 'close' })
  })

  describe('run-length pictures', () => {
    it('repeats a colour and copies literal pixels', () => {
      expect(rgbaOf(decodeFramebufferMessage(message(2, 1, [1, 128, ...RED])))).toEqual([...RED, ...RED])
      expect(rgbaOf(decodeFramebufferMessage(message(2, 1, [1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 99])))).toEqual([1, 2, 3, 4, 5, 6, 7, 8])
    })

    it.each([
      ['a repeat past the picture', [1, 129, ...RED]],
      ['a literal run past the picture', [1, 2, ...RED, ...RED, ...RED]],
      ['a literal run past the payload', [1, 1, ...RED]],
      ['a repeat without its colour', [1, 128, 255, 0]],
      ['a missing run byte', [1, 0, ...RED]],
      ['an unknown format byte', [4, 128, ...RED]],
    ])('refuses %s', (_, payload) => {
      expect(decodeFramebufferMessage(message(2, 1, payload))).toBeNull()
    })
  })

  describe('run-length pictures whose runs end at the edge of the picture or the payload', () => {
    // Runs after the picture is full are ignored, and enough of them keep
    // the decoder in its unchecked loop up to the last run that counts.
    const after = new Array(130).fill([128, 0, 0, 0, 0]).flat()
    const bytes = (n: number) => Array.from({ length: n }, (_, i) => (i * 7) & 255)
    it.each([
      ['the longest repeat ends at the last pixel', 129, [255, ...RED, ...after], true],
      ['the longest repeat runs one pixel past the picture', 128, [255, ...RED, ...after], false],
      ['repeats of one colour, filled together, end at the last pixel', 132, [255, ...RED, 129, ...RED, ...after], true],
      ['repeats of one colour, filled together, run one pixel past', 131, [255, ...RED, 129, ...RED, ...after], false],
      ['the longest literal run ends at the last byte', 128, [127, ...bytes(512)], true],
      ['the longest literal run misses its last byte', 128, [127, ...bytes(511)], false],
    ])('%s', (_, width, runs, accepted) => {
      const result = decodeFramebufferMessage(message(width, 1, [1, ...runs]))
      expect(result !== null).toBe(accepted)
      if (accepted) expect(rgbaOf(result)).toHaveLength(width * 4)
    })

    it('writes nothing a short run does not list, though it writes ahead', () => {
      // A single pixel, then a repeat of 2, then a literal of 3: each leaves
      // pixels past its end that the next run must overwrite.
      const runs = [0, 9, 9, 9, 9, 128, ...RED, 2, ...bytes(12), 255, 1, 1, 1, 1, ...after]
      const expected = [9, 9, 9, 9, ...RED, ...RED, ...bytes(12), ...new Array(129).fill([1, 1, 1, 1]).flat()]
      expect(rgbaOf(decodeFramebufferMessage(message(135, 1, [1, ...runs])))).toEqual(expected)
    })
  })

  describe('palette pictures', () => {
    it('paints indices from the palette, opaque', () => {
      const result = decodeFramebufferMessage(message(2, 1, deflated(2, [1, 255, 0, 0, 0, 0, 255, 1, 0])))
      expect(rgbaOf(result)).toEqual([0, 0, 255, 255, 255, 0, 0, 255])
    })

    it.each([
      ['one byte too many', [0, 9, 9, 9, 0, 0, 0]],
      ['one byte too few', [0, 9, 9, 9, 0]],
      ['an index outside the palette', [0, 9, 9, 9, 0, 1]],
    ])('refuses %s', (_, inflated) => {
      expect(decodeFramebufferMessage(message(2, 1, deflated(2, inflated)))).toBeNull()
    })

    it('refuses a stream that inflates past its largest size', () => {
      const huge = new Array(769 + 2 + 1).fill(0)
      expect(decodeFramebufferMessage(message(2, 1, deflated(2, huge)))).toBeNull()
    })
  })

  it('decodes each picture from its own data only, and leaves earlier frames as they were', () => {
    // A large palette picture first, so that the inflated data of the ones
    // after it is shorter than what the decoder held before.
    const palette = Array.from({ length: 256 }, (_, c) => [c, 255 - c, c >> 1]).flat()
    const indices = Array.from({ length: 64 * 64 }, (_, i) => (i * 7) & 255)
    const big = decodeFramebufferMessage(message(64, 64, deflated(2, [255, ...palette, ...indices])))
    expect(big?.kind).toBe('frame')
    const bigPixels = rgbaOf(big)
    // The one-byte-short picture would be whole with the stale byte after it.
    expect(decodeFramebufferMessage(message(2, 1, deflated(2, [255, ...palette, 7])))).toBeNull()
    const small = decodeFramebufferMessage(message(2, 1, deflated(2, [255, ...palette, 7, 9])))
    expect(rgbaOf(small)).toEqual([7, 248, 3, 255, 9, 246, 4, 255])
    const painted = decodeFramebufferMessage(message(2, 1, deflated(3, [0, ...rect(1, 0, 1, 1, [[5, 5, 5]], [0])])), small as Frame)
    expect(rgbaOf(painted)).toEqual([7, 248, 3, 255, 5, 5, 5, 255])
    expect(rgbaOf(small)).toEqual([7, 248, 3, 255, 9, 246, 4, 255])
    expect(rgbaOf(big)).toEqual(bigPixels)
  })

  describe('delta pictures', () => {
    const previous = frame(4, 2, 7)

    it('paints rectangles over a copy of the previous frame', () => {
      const payload = deflated(3, [1, ...rect(1, 0, 2, 1, [[1, 2, 3]], [0, 0]), ...rect(3, 1, 1, 1, [[9, 9, 9], [4, 5, 6]], [1])])
      const result = decodeFramebufferMessage(message(4, 2, payload), previous)
      const pixel = (n: number) => (rgbaOf(result) as number[]).slice(n * 4, n * 4 + 4)
      expect(pixel(0)).toEqual([7, 7, 7, 7])
      expect(pixel(1)).toEqual([1, 2, 3, 255])
      expect(pixel(2)).toEqual([1, 2, 3, 255])
      expect(pixel(7)).toEqual([4, 5, 6, 255])
      expect(Array.from(previous.rgba)).toEqual(new Array(32).fill(7))
    })

    const one = (x: number, y: number, w: number, h: number) => rect(x, y, w, h, [[1, 1, 1]], new Array(w * h).fill(0))
    it.each([
      ['no previous frame', deflated(3, [0, ...one(0, 0, 1, 1)]), null],
      ['a previous frame of another size', deflated(3, [0, ...one(0, 0, 1, 1)]), frame(2, 2)],
      ['rectangles covering more than the picture together', deflated(3, [1, ...one(0, 0, 4, 2), ...one(0, 0, 1, 1)]), previous],
      ['a rectangle past the right edge', deflated(3, [0, ...one(3, 0, 2, 1)]), previous],
      ['an empty rectangle', deflated(3, [0, ...rect(0, 0, 0, 1, [[1, 1, 1]], [])]), previous],
      ['a short header', deflated(3, [0, 0, 0, 0]), previous],
      ['data left after the last rectangle', deflated(3, [0, ...one(0, 0, 1, 1), 0]), previous],
      ['an index outside its palette', deflated(3, [0, ...rect(0, 0, 1, 1, [[1, 1, 1]], [1])]), previous],
    ])('refuses %s', (_, payload, before) => {
      expect(decodeFramebufferMessage(message(4, 2, payload), before)).toBeNull()
    })

    it('refuses more than 64 rectangles', () => {
      const rects = Array.from({ length: 65 }, () => one(0, 0, 1, 1)).flat()
      expect(decodeFramebufferMessage(message(640, 480, deflated(3, [64, ...rects])), frame(640, 480))).toBeNull()
    })
  })

  it.each([
    ['a picture wider than 640', 'fb;641;1;' + encodeBase64(Uint8Array.from([1, 128, ...RED]))],
    ['a zero height', 'fb;2;0;' + encodeBase64(Uint8Array.from([1, 128, ...RED]))],
    ['a fractional width', 'fb;1.5;1;AQ=='],
    ['an empty payload', 'fb;2;1;'],
    ['bad base64', 'fb;2;1;!!!!'],
    ['too few fields', 'fb;2;1'],
    ['another message', 'ui;AQ=='],
  ])('refuses %s', (_, text) => {
    expect(decodeFramebufferMessage(text)).toBeNull()
  })
})

describe('fitPicture', () => {
  it.each([
    ['scale', { w: 320, h: 240 }, { w: 700, h: 700 }, 1, { w: 640, h: 480, scale: 2, smooth: false }],
    ['smooth', { w: 320, h: 240 }, { w: 700, h: 700 }, 1, { w: 700, h: 525, scale: 2.1875, smooth: true }],
    ['exact', { w: 640, h: 480 }, { w: 320, h: 320 }, 2, { w: 320, h: 240, scale: 0.5, smooth: false }],
    ['scale', { w: 300, h: 100 }, { w: 200, h: 200 }, 1.5, { w: 200, h: 66, scale: 2 / 3, smooth: false }],
    ['scale', { w: 0, h: 100 }, { w: 200, h: 200 }, 1, { w: 0, h: 100, scale: 1, smooth: false }],
    ['scale', { w: 10, h: 10 }, { w: -1, h: 200 }, 1, { w: 10, h: 10, scale: 1, smooth: false }],
  ] as const)('in mode %s sizes %o in %o at ratio %d', (mode, picture, box, dpr, expected) => {
    expect(fitPicture(mode, picture, box, dpr)).toEqual(expected)
  })
})
