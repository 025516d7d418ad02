// Property tests of the desk's parsers of machine input, with bounded runs.
import { deflateRawSync } from 'node:zlib'
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { decodeBase64Strict, encodeBase64, encodeUtf8, inflateRaw } from './bytes'
import { checkPngIcon, readLauncher, readWindowTree } from './documents'
import { readFlatJson } from './flatJson'
import { decodeFramebufferMessage, type Frame } from './framebuffer'
import { createDeskFramer, frameDeskMessage, type FramerItem } from './framer'
import { JsonError, readDeskJson, writeDeskJson } from './json'
import { parseDeskMessage } from './messages'

const RUNS = { numRuns: 200 }

/** Bytes drawn mostly from those that matter to the framer. */
const streamByte = fc.oneof(
  fc.constantFrom(27, 93, 55, 59, 7, 92, 48, 97),
  fc.integer({ min: 0, max: 255 }),
)
const stream = fc.array(streamByte, { maxLength: 300 }).map((bytes) => Uint8Array.from(bytes))

/** Adjacent text runs merged, so that outputs compare whatever the chunking. */
function normalise(items: FramerItem[]): Array<[string, number[], boolean?]> {
  const out: Array<[string, number[], boolean?]> = []
  for (const item of items) {
    const last = out[out.length - 1]
    if (item.kind === 'text') {
      if (last && last[0] === 'text') last[1].push(...item.bytes)
      else out.push(['text', [...item.bytes]])
    } else out.push(['seq', [...item.body], item.st])
  }
  return out
}

function splitAt(bytes: Uint8Array, cuts: number[]): Uint8Array[] {
  const points = [...new Set(cuts.map((c) => c % (bytes.length + 1)))].sort((a, b) => a - b)
  const pieces: Uint8Array[] = []
  let from = 0
  for (const point of points) {
    pieces.push(bytes.subarray(from, point))
    from = point
  }
  pieces.push(bytes.subarray(from))
  return pieces
}

describe('desk parser properties', () => {
  it('the framer gives the same items however the stream is cut', () => {
    fc.assert(
      fc.property(stream, fc.array(fc.nat(), { maxLength: 12 }), fc.integer({ min: 1, max: 40 }), (bytes, cuts, limit) => {
        const whole = createDeskFramer(limit)
        const expected = [...whole.push(bytes), { kind: 'text' as const, bytes: whole.flush() }]
        const chunked = createDeskFramer(limit)
        const items = splitAt(bytes, cuts).flatMap((piece) => chunked.push(piece))
        items.push({ kind: 'text', bytes: chunked.flush() })
        expect(normalise(items)).toEqual(normalise(expected))
        expect(chunked.dropped()).toBe(whole.dropped())
      }),
      RUNS,
    )
  })

  it('a framed body without BEL or ESC reads back whole', () => {
    const body = fc.array(fc.integer({ min: 0, max: 255 }).filter((b) => b !== 7 && b !== 27), { maxLength: 200 })
    fc.assert(
      fc.property(body, fc.boolean(), (bytes, st) => {
        const items = createDeskFramer().push(frameDeskMessage(Uint8Array.from(bytes), st))
        expect(normalise(items)).toEqual([['seq', bytes, st]])
      }),
      RUNS,
    )
  })

  it('desk JSON written and read again writes the same text', () => {
    fc.assert(
      fc.property(fc.jsonValue({ maxDepth: 6 }), (value) => {
        const text = writeDeskJson(value)
        expect(writeDeskJson(readDeskJson(text))).toBe(text)
      }),
      RUNS,
    )
  })

  it('the desk JSON reader only ever fails with a JsonError', () => {
    const jsonish = fc.array(fc.constantFrom('{', '}', '[', ']', '"', ':', ',', '\\', 'u', 'd800', '1', '-', 'e', '.', ' ', 'true', 'nul'), { maxLength: 40 })
    fc.assert(
      fc.property(fc.oneof(fc.string(), jsonish.map((parts) => parts.join(''))), (text) => {
        try {
          readDeskJson(text)
        } catch (error) {
          expect(error).toBeInstanceOf(JsonError)
        }
      }),
      RUNS,
    )
  })

  it('base64 round trips, and decoding never throws', () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 300 }), fc.string(), (bytes, text) => {
        expect(decodeBase64Strict(encodeBase64(bytes))).toEqual(bytes)
        decodeBase64Strict(text)
      }),
      RUNS,
    )
  })

  it('inflate reads what deflate wrote and never throws on noise', () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 2000 }), fc.uint8Array({ maxLength: 200 }), (bytes, noise) => {
        expect(inflateRaw(deflateRawSync(bytes), bytes.length)).toEqual(bytes)
        const out = inflateRaw(noise, 500)
        if (out) expect(out.length).toBeLessThanOrEqual(500)
      }),
      RUNS,
    )
  })

  it('run-length pictures hold exactly the pixels their runs list', () => {
    const pixel = fc.uint8Array({ minLength: 4, maxLength: 4 })
    const run = fc.oneof(
      fc.array(pixel, { minLength: 1, maxLength: 128 }).map((pixels) => ({ code: [pixels.length - 1, ...pixels.flatMap((p) => [...p])], pixels })),
      fc.tuple(fc.integer({ min: 2, max: 129 }), pixel).map(([n, p]) => ({ code: [128 + n - 2, ...p], pixels: new Array<Uint8Array>(n).fill(p) })),
    )
    fc.assert(
      fc.property(fc.array(run, { minLength: 1, maxLength: 4 }), (runs) => {
        const pixels = runs.flatMap((r) => r.pixels)
        const payload = Uint8Array.from([1, ...runs.flatMap((r) => r.code)])
        const result = decodeFramebufferMessage(`fb;${pixels.length};1;${encodeBase64(payload)}`)
        expect(result && result.kind === 'frame' && [...result.rgba]).toEqual(pixels.flatMap((p) => [...p]))
      }),
      RUNS,
    )
  })

  it('run-length pictures of many runs, whole, cut or one pixel over, read as the format says', () => {
    // Few colours, so that repeats of one colour follow each other; lengths
    // at the edges of the decoder's cases, and the longest repeat often.
    const pixel = fc.constantFrom([1, 2, 3, 255], [250, 250, 248, 255], [0, 0, 0, 0])
    const run = fc.oneof(
      fc.tuple(fc.constantFrom(1, 2, 4, 5, 7, 8, 9, 128), pixel).map(([n, p]) => ({ n, literal: true, p })),
      fc.tuple(fc.constantFrom(2, 8, 9, 23, 24, 25, 129, 129, 129), pixel).map(([n, p]) => ({ n, literal: false, p })),
    )
    fc.assert(
      fc.property(
        fc.integer({ min: 1, max: 640 }),
        fc.integer({ min: 1, max: 16 }),
        fc.array(run, { maxLength: 300 }),
        fc.constantFrom('whole', 'cut', 'over', 'trailing'),
        fc.nat(),
        (width, height, runs, ending, cutAt) => {
          // The runs, cut to the picture and topped up with repeats to fill it exactly.
          const area = width * height
          const codes: number[][] = []
          let filled = 0
          for (const r of runs) {
            if (filled + r.n > area) break
            codes.push(r.literal ? [r.n - 1, ...Array.from({ length: r.n }, (_, i) => (i % 3 ? r.p : [i, 7, 7, 7])).flat()] : [128 + r.n - 2, ...r.p])
            filled += r.n
          }
          while (filled < area) {
            const n = Math.min(129, area - filled)
            codes.push(n === 1 ? [0, 5, 6, 7, 8] : [128 + n - 2, 5, 6, 7, 8])
            filled += n
          }
          const last = codes[codes.length - 1]
          if (ending === 'over') last[0] = last[0] === 255 || last[0] === 127 ? last[0] : last[0] + 1
          let payload = Uint8Array.from([1, ...codes.flat()])
          if (ending === 'cut') payload = payload.subarray(0, cutAt % payload.length)
          if (ending === 'trailing') payload = Uint8Array.from([...payload, 129, 1, 2, 3, 4])
          const result = decodeFramebufferMessage(`fb;${width};${height};${encodeBase64(payload)}`)
          const expected = plainRunLength(area, payload)
          expect(result && result.kind === 'frame' ? [...result.rgba] : null).toEqual(expected)
          if (ending === 'whole' || ending === 'trailing') expect(expected).not.toBeNull()
        },
      ),
      RUNS,
    )
  })

  it('picture decoders never throw and give exactly width × height × 4 bytes', () => {
    const previous = (w: number, h: number): Frame => ({ kind: 'frame', width: w, height: h, rgba: new Uint8Array(w * h * 4) })
    const payload = fc.oneof(
      fc.uint8Array({ maxLength: 80 }),
      fc.tuple(fc.constantFrom(1, 2, 3), fc.uint8Array({ maxLength: 80 })).map(([format, rest]) => Uint8Array.of(format, ...rest)),
      fc.tuple(fc.constantFrom(2, 3), fc.uint8Array({ maxLength: 120 })).map(([format, rest]) => Uint8Array.of(format, ...deflateRawSync(rest))),
    )
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 12 }), fc.integer({ min: 0, max: 12 }), payload, fc.boolean(), (w, h, bytes, withPrevious) => {
        const result = decodeFramebufferMessage(`fb;${w};${h};${encodeBase64(bytes)}`, withPrevious ? previous(w, h) : null)
        if (result && result.kind === 'frame') expect(result.rgba.length).toBe(w * h * 4)
      }),
      RUNS,
    )
  })

  it('message and document readers never throw', () => {
    const field = fc.oneof(fc.string({ maxLength: 12 }), fc.constantFrom('win', 'desk', 'on', 'v=3', 'open', 'geom', 'tty', 'app', 'copy', 'fb', '0', '-1', 'AAAA'))
    const fields = fc.array(field, { minLength: 1, maxLength: 9 }).map((parts) => encodeUtf8(parts.join(';')))
    fc.assert(
      fc.property(fc.oneof(fc.uint8Array({ maxLength: 60 }), fields), fc.string(), (body, text) => {
        const result = parseDeskMessage(body)
        expect(typeof result.ok).toBe('boolean')
        readFlatJson(text)
        readLauncher(encodeUtf8(text))
        readWindowTree(body)
        checkPngIcon(text)
      }),
      RUNS,
    )
  })
})

/** Format 1 read run by run with every check, as the picture format states it. */
function plainRunLength(area: number, payload: Uint8Array): number[] | null {
  if (payload[0] !== 1) return null
  const out: number[] = []
  let read = 1
  while (out.length < area * 4) {
    if (read >= payload.length) return null
    const run = payload[read++]
    const count = run < 128 ? run + 1 : run - 126
    const bytes = run < 128 ? count * 4 : 4
    if (read + bytes > payload.length || out.length / 4 + count > area) return null
    for (let p = 0; p < count; p++) out.push(...payload.subarray(run < 128 ? read + p * 4 : read, (run < 128 ? read + p * 4 : read) + 4))
    read += bytes
  }
  return out
}
