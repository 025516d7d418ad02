// Framebuffer pictures a machine sends: run-length RGBA, a deflated palette
// picture, and deflated palette rectangles painted over the previous frame.
// A decoder refuses (nothing) rather than throw, and a picture it gives always
// holds exactly width × height × 4 bytes.
import { decodeBase64Strict } from './bytes'
import { Inflater } from './inflate'
import type { FitMode } from './messages'

export const FB_MAX_WIDTH = 640
export const FB_MAX_HEIGHT = 480
/** One header (9 bytes) and one full palette for each of the 64 rectangles, plus the count. */
const DELTA_HEADER_ROOM = 1 + 64 * (9 + 3 * 256)
const PALETTE_ROOM = 1 + 3 * 256
const MAX_RECTANGLES = 64
/**
 * Palette and delta pictures read their inflated data at once and keep none
 * of it (frames are fresh arrays), so one buffer serves every picture.
 */
const pictureInflater = new Inflater()

export interface Frame {
  kind: 'frame'
  width: number
  height: number
  rgba: Uint8Array
}

export type FramebufferResult = Frame | { kind: 'close' } | null

const inBounds = (width: number, height: number) =>
  Number.isInteger(width) && Number.isInteger(height) && width >= 1 && width <= FB_MAX_WIDTH && height >= 1 && height <= FB_MAX_HEIGHT

/** Whether the platform stores the low byte of a word first. */
const LITTLE_ENDIAN = new Uint8Array(Uint32Array.of(1).buffer)[0] === 1

/** Repeats shorter than this are written pixel by pixel: cheaper than a native fill. */
const SHORT_REPEAT = 24
/** Literal runs at least this long are one native copy. */
const LONG_LITERAL = 8
/** The most payload bytes one run takes (run byte and 128 pixels) and the most pixels it gives. */
const LONGEST_RUN_BYTES = 1 + 128 * 4
const LONGEST_RUN_PIXELS = 129
/** By run byte, the pixels of a single literal pixel or of a short repeat; 0 for every other run. */
const SHORT_RUN = new Uint8Array(256)
SHORT_RUN[0] = 1
for (let run = 128; run < 128 + SHORT_REPEAT - 2; run++) SHORT_RUN[run] = run - 126

/** Format 1: runs of literal pixels (run byte below 128) or of one repeated pixel. */
export function decodeRlePicture(width: number, height: number, payload: Uint8Array): Uint8Array | null {
  if (!inBounds(width, height) || payload[0] !== 1) return null
  const out = new Uint8Array(width * height * 4)
  const pixels = new Uint32Array(out.buffer)
  const end = payload.length
  const area = pixels.length
  let read = 1
  let written = 0
  // A desktop picture is thousands of short runs, so a run's fixed cost is
  // most of the work. While any run fits both the payload and the picture,
  // runs are taken without bounds checks, and a short run writes a whole
  // block of pixels whatever its length: those past its end are written
  // again by the runs that follow. The last runs go through the checked loop
  // below, which writes nothing past a run.
  const fastRead = end - LONGEST_RUN_BYTES
  const fastWritten = area - LONGEST_RUN_PIXELS
  while (read <= fastRead && written <= fastWritten) {
    const run = payload[read]
    const short = SHORT_RUN[run]
    if (short !== 0) {
      // Both kinds are a run byte and one pixel, written in blocks of 8.
      const colour = word(payload, read + 1)
      const stop = written + short
      do {
        pixels[written] = colour
        pixels[written + 1] = colour
        pixels[written + 2] = colour
        pixels[written + 3] = colour
        pixels[written + 4] = colour
        pixels[written + 5] = colour
        pixels[written + 6] = colour
        pixels[written + 7] = colour
        written += 8
      } while (written < stop)
      written = stop
      read += 5
    } else if (run < 128) {
      read++
      const count = run + 1
      if (count <= 4) {
        pixels[written] = word(payload, read)
        pixels[written + 1] = word(payload, read + 4)
        pixels[written + 2] = word(payload, read + 8)
        pixels[written + 3] = word(payload, read + 12)
      } else if (count < LONG_LITERAL) {
        for (let p = 0; p < count; p++) pixels[written + p] = word(payload, read + p * 4)
      } else out.set(payload.subarray(read, read + count * 4), written * 4)
      read += count * 4
      written += count
    } else {
      const colour = word(payload, read + 1)
      read += 5
      let stop = written + run - 126
      // The longest repeat ends only where the encoder had to split a longer
      // one: repeats of its colour that follow are filled with it at once.
      if (run === 255) {
        while (read <= fastRead && payload[read] >= 128 && word(payload, read + 1) === colour) {
          const more = stop + payload[read] - 126
          if (more > area) break
          stop = more
          read += 5
        }
      }
      pixels.fill(colour, written, stop)
      written = stop
    }
  }
  while (written < area) {
    if (read >= end) return null
    const run = payload[read++]
    if (run < 128) {
      const count = run + 1
      if (read + count * 4 > end || written + count > area) return null
      for (let p = 0; p < count; p++, read += 4) pixels[written++] = word(payload, read)
    } else {
      const count = run - 128 + 2
      if (read + 4 > end || written + count > area) return null
      pixels.fill(word(payload, read), written, written + count)
      read += 4
      written += count
    }
  }
  return out
}

/** Four bytes as a word in the platform's byte order, so that stored in a word array they keep their order. */
function word(bytes: Uint8Array, at: number): number {
  return LITTLE_ENDIAN
    ? bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)
    : (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]
}

/** The palette at `at` (`colours` RGB triples) as opaque RGBA words in the platform's byte order. */
function paletteWords(data: Uint8Array, at: number, colours: number): Uint32Array {
  const words = new Uint32Array(256)
  const bytes = new Uint8Array(words.buffer)
  for (let c = 0; c < colours; c++) {
    bytes[c * 4] = data[at + c * 3]
    bytes[c * 4 + 1] = data[at + c * 3 + 1]
    bytes[c * 4 + 2] = data[at + c * 3 + 2]
    bytes[c * 4 + 3] = 255
  }
  return words
}

/** Format 2: a deflated palette and one index per pixel. */
export function decodePalettePicture(width: number, height: number, payload: Uint8Array): Uint8Array | null {
  if (!inBounds(width, height) || payload[0] !== 2) return null
  const area = width * height
  const data = pictureInflater.inflate(payload.subarray(1), PALETTE_ROOM + area)
  if (!data || data.length === 0) return null
  const colours = data[0] + 1
  const indicesAt = 1 + 3 * colours
  if (data.length !== indicesAt + area) return null
  const palette = paletteWords(data, 1, colours)
  const out = new Uint8Array(area * 4)
  const pixels = new Uint32Array(out.buffer)
  for (let p = 0; p < area; p++) {
    const index = data[indicesAt + p]
    if (index >= colours) return null
    pixels[p] = palette[index]
  }
  return out
}

/** Format 3: deflated palette rectangles painted over a copy of the previous frame. */
export function decodeDeltaPicture(
  width: number,
  height: number,
  payload: Uint8Array,
  previous: Frame | null | undefined,
): Uint8Array | null {
  if (!inBounds(width, height) || payload[0] !== 3 || !previous) return null
  const area = width * height
  if (previous.width !== width || previous.height !== height || previous.rgba.length !== area * 4) return null
  const data = pictureInflater.inflate(payload.subarray(1), DELTA_HEADER_ROOM + area)
  if (!data || data.length === 0) return null
  const count = data[0] + 1
  if (count > MAX_RECTANGLES) return null
  const out = previous.rgba.slice()
  const pixels = new Uint32Array(out.buffer)
  let read = 1
  let painted = 0
  for (let r = 0; r < count; r++) {
    if (data.length - read < 9) return null
    const x = (data[read] << 8) | data[read + 1]
    const y = (data[read + 2] << 8) | data[read + 3]
    const w = (data[read + 4] << 8) | data[read + 5]
    const h = (data[read + 6] << 8) | data[read + 7]
    const colours = data[read + 8] + 1
    read += 9
    if (w === 0 || h === 0 || x + w > width || y + h > height) return null
    // Rectangles may overlap, but together they may not paint more than the picture holds.
    painted += w * h
    if (painted > area) return null
    const paletteAt = read
    const indicesAt = paletteAt + 3 * colours
    if (indicesAt + w * h > data.length) return null
    const palette = paletteWords(data, paletteAt, colours)
    for (let row = 0, from = indicesAt; row < h; row++) {
      const to = (y + row) * width + x
      for (let column = 0; column < w; column++, from++) {
        const index = data[from]
        if (index >= colours) return null
        pixels[to + column] = palette[index]
      }
    }
    read = indicesAt + w * h
  }
  if (read !== data.length) return null
  return out
}

/** "fb;W;H;base64" as a frame, "fbclose" as a close, anything refused as nothing. Never throws. */
export function decodeFramebufferMessage(text: string, previous?: Frame | null): FramebufferResult {
  try {
    if (text === 'fbclose') return { kind: 'close' }
    if (typeof text !== 'string' || !text.startsWith('fb;')) return null
    const parts = text.split(';')
    if (parts.length < 4) return null
    const width = Number(parts[1])
    const height = Number(parts[2])
    if (!inBounds(width, height)) return null
    const payload = decodeBase64Strict(parts.slice(3).join(';'))
    if (!payload || payload.length === 0) return null
    let rgba: Uint8Array | null
    if (payload[0] === 2) rgba = decodePalettePicture(width, height, payload)
    else if (payload[0] === 3) rgba = decodeDeltaPicture(width, height, payload, previous)
    else rgba = decodeRlePicture(width, height, payload)
    if (!rgba || rgba.length !== width * height * 4) return null
    return { kind: 'frame', width, height, rgba }
  } catch {
    return null
  }
}

export interface PictureFit {
  w: number
  h: number
  scale: number
  smooth: boolean
}

/**
 * The size a picture is drawn at in its box: whole multiples when enlarging
 * (except in "smooth"), and a fractional size that lands on device pixels.
 */
export function fitPicture(
  mode: FitMode | null | undefined,
  picture: { w: number; h: number },
  box: { w: number; h: number },
  dpr: number,
): PictureFit {
  const smooth = mode === 'smooth'
  if (!(picture.w > 0 && picture.h > 0 && box.w > 0 && box.h > 0)) {
    return { w: picture.w, h: picture.h, scale: 1, smooth }
  }
  const a = Math.min(box.w / picture.w, box.h / picture.h)
  const scale = smooth ? a : a >= 1 ? Math.floor(a) : a
  if (Number.isInteger(scale)) return { w: picture.w * scale, h: picture.h * scale, scale, smooth }
  const ratio = dpr > 0 && Number.isFinite(dpr) ? dpr : 1
  const side = (length: number) => Math.floor(length * scale * ratio) / ratio
  return { w: side(picture.w), h: side(picture.h), scale, smooth }
}
