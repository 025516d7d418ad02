// Inflate of the desk (ui/desk/inflate.ts) against Node's zlib on the same
// deflated pictures, and the desk's run-length frame decoder against a plain
// copy of the same frame. The pictures are made here from a fixed seed: a
// desktop (flat wallpaper rows, windows, text) and a photo (smooth shading
// with grain), at 640×480 (the largest desk frame) and 1920×1080. Calls are
// interleaved; each figure is a median over the calls. Not a test: the goals
// are printed beside the figures. Inflate rows: told the size to expect, the
// output is allocated at that size; "grown", not told, it goes through the
// inflater's kept buffer and is copied out at its exact size; "reused", it
// stays in a buffer kept from the call before, as the picture decoders read
// it. Garbage one side leaves may be collected on the other's time: read the
// desk's own MB/s beside the ratio.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { deflateRawSync, inflateRawSync } from 'node:zlib'

const ROUNDS = Number(process.argv[2] ?? 31)
const INFLATE_GOAL = 0.5
const RLE_GOAL = 0.5

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)))
const ui = path.join(root, 'ui')

/** The desk's decoders, bundled from their TypeScript by the UI's own bundler. */
async function loadDecoders() {
  const { build } = await import(pathToFileURL(path.join(ui, 'node_modules/rolldown/dist/index.mjs')).href)
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'desk-decode-'))
  try {
    const file = path.join(dir, 'decoders.mjs')
    fs.writeFileSync(path.join(dir, 'entry.ts'), `export { inflateRawSync, Inflater } from ${JSON.stringify(path.join(ui, 'desk/inflate.ts'))}\nexport { decodeRlePicture } from ${JSON.stringify(path.join(ui, 'desk/framebuffer.ts'))}\n`)
    await build({ input: path.join(dir, 'entry.ts'), platform: 'node', logLevel: 'silent', output: { file, format: 'esm' }, write: true })
    return await import(pathToFileURL(file).href)
  } finally {
    fs.rmSync(dir, { recursive: true, force: true })
  }
}

function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed)
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

function desktop(width, height) {
  const rgba = new Uint8Array(width * height * 4)
  const next = random(width * 7 + height)
  const rect = (x, y, w, h, r, g, b) => {
    for (let row = Math.max(0, y); row < Math.min(height, y + h); row++)
      for (let col = Math.max(0, x); col < Math.min(width, x + w); col++) {
        const at = (row * width + col) * 4
        rgba[at] = r
        rgba[at + 1] = g
        rgba[at + 2] = b
        rgba[at + 3] = 255
      }
  }
  // Wallpaper: a vertical gradient, every row one colour.
  for (let row = 0; row < height; row++) rect(0, row, width, 1, 20 + ((row * 40) / height) | 0, 40, 70 + ((row * 60) / height) | 0)
  // Glyphs: 6×10 bitmaps, a text line picks from them.
  const glyphs = Array.from({ length: 64 }, () => Array.from({ length: 60 }, () => next() < 0.35))
  const windows = Math.max(3, Math.round((width * height) / 150_000))
  for (let w = 0; w < windows; w++) {
    const ww = Math.round(width * (0.3 + next() * 0.4))
    const wh = Math.round(height * (0.3 + next() * 0.4))
    const x = Math.round(next() * (width - ww))
    const y = Math.round(next() * (height - wh))
    rect(x - 1, y - 1, ww + 2, wh + 2, 60, 60, 70)
    rect(x, y, ww, 24, 45, 90, 160)
    rect(x, y + 24, ww, wh - 24, 250, 250, 248)
    for (let line = y + 32; line + 10 < y + wh; line += 16) {
      const words = next() < 0.2 ? 0 : Math.floor(next() * (ww / 7))
      for (let c = 0; c < words; c++) {
        if (next() < 0.15) continue
        const glyph = glyphs[Math.floor(next() * glyphs.length)]
        for (let p = 0; p < 60; p++) if (glyph[p]) rect(x + 8 + c * 7 + (p % 6), line + Math.floor(p / 6), 1, 1, 30, 30, 30)
      }
    }
  }
  // A dock along the bottom.
  rect(0, height - 40, width, 40, 30, 30, 36)
  for (let i = 0; i < 12; i++) rect(20 + i * 48, height - 34, 28, 28, (i * 53) & 255, (i * 97) & 255, (i * 31) & 255)
  return rgba
}

function photo(width, height) {
  const rgba = new Uint8Array(width * height * 4)
  const next = random(width * 13 + height)
  for (let row = 0; row < height; row++)
    for (let col = 0; col < width; col++) {
      const u = col / width
      const v = row / height
      const at = (row * width + col) * 4
      const shade = Math.sin(u * 7 + Math.sin(v * 5) * 2) * 0.5 + 0.5
      const grain = () => (next() - 0.5) * 12
      rgba[at] = Math.max(0, Math.min(255, 40 + shade * 170 + v * 30 + grain())) | 0
      rgba[at + 1] = Math.max(0, Math.min(255, 80 + shade * 90 + u * 50 + grain())) | 0
      rgba[at + 2] = Math.max(0, Math.min(255, 120 - shade * 60 + grain())) | 0
      rgba[at + 3] = 255
    }
  return rgba
}

/** The desk's run-length format: format byte 1, then literal runs (byte < 128) and repeats. */
function encodeRle(rgba) {
  const pixels = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4)
  const out = [1]
  let p = 0
  while (p < pixels.length) {
    let same = 1
    while (p + same < pixels.length && same < 129 && pixels[p + same] === pixels[p]) same++
    if (same >= 2) {
      out.push(128 + same - 2, ...rgba.subarray(p * 4, p * 4 + 4))
      p += same
      continue
    }
    let literal = 1
    while (p + literal < pixels.length && literal < 128 && pixels[p + literal] !== pixels[p + literal - 1]) literal++
    if (p + literal < pixels.length && literal > 1) literal-- // leave the start of the next repeat to it
    out.push(literal - 1, ...rgba.subarray(p * 4, (p + literal) * 4))
    p += literal
  }
  return Uint8Array.from(out)
}

/** Milliseconds one call of `run` takes. */
function time(run) {
  const start = process.hrtime.bigint()
  run()
  return Number(process.hrtime.bigint() - start) / 1e6
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = sorted.length >> 1
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}

const same = (a, b) => a && a.length === b.length && Buffer.from(a.buffer, a.byteOffset, a.length).equals(b)

const { inflateRawSync: deskInflate, Inflater, decodeRlePicture } = await loadDecoders()

const cases = []
for (const [width, height] of [
  [640, 480],
  [1920, 1080],
]) {
  for (const [kind, make] of [
    ['desktop', desktop],
    ['photo', photo],
  ]) {
    const rgba = make(width, height)
    const deflated = deflateRawSync(rgba)
    if (!same(deskInflate(deflated, rgba.length), Buffer.from(rgba)) || !same(new Inflater().inflate(deflated, rgba.length), Buffer.from(rgba))) throw new Error(`desk inflate got ${kind} ${width}x${height} wrong`)
    // Told the size to expect; not told, as for a body of unknown size; and
    // into a buffer kept between calls, as the picture decoders inflate.
    const inflater = new Inflater()
    for (const [suffix, ours] of [
      ['', () => deskInflate(deflated, rgba.length, rgba.length)],
      [' grown', () => deskInflate(deflated, rgba.length)],
      [' reused', () => inflater.inflate(deflated, rgba.length)],
    ]) {
      cases.push({
        label: `inflate ${kind} ${width}x${height}${suffix}`,
        note: `${(rgba.length / deflated.length).toFixed(1)}:1`,
        bytes: rgba.length,
        goal: INFLATE_GOAL,
        against: 'zlib',
        ours,
        theirs: () => inflateRawSync(deflated),
      })
    }
    if (width <= 640) {
      const payload = encodeRle(rgba)
      if (!same(decodeRlePicture(width, height, payload), Buffer.from(rgba))) throw new Error(`run-length got ${kind} ${width}x${height} wrong`)
      cases.push({
        label: `run-length ${kind} ${width}x${height}`,
        note: `${(rgba.length / payload.length).toFixed(1)}:1`,
        bytes: rgba.length,
        goal: RLE_GOAL,
        against: 'copy',
        ours: () => decodeRlePicture(width, height, payload),
        theirs: () => {
          const out = new Uint8Array(rgba.length)
          out.set(rgba)
          return out
        },
      })
    }
  }
}

const loadBefore = os.loadavg()
for (const c of cases) {
  c.ours()
  c.theirs()
  c.oursTimes = []
  c.theirTimes = []
  c.ratios = []
}
// Call by call, the two sides alternate, and which goes first alternates too,
// so a busy moment of the machine falls on both alike; medians leave such
// moments out.
for (let round = 0; round < ROUNDS; round++) {
  for (const c of cases) {
    const first = round % 2 === 0
    const a = first ? time(c.ours) : 0
    const theirs = time(c.theirs)
    const ours = first ? a : time(c.ours)
    c.oursTimes.push(ours)
    c.theirTimes.push(theirs)
    c.ratios.push(theirs / ours)
  }
}
const loadAfter = os.loadavg()

const rate = (c, times) => c.bytes / 1e3 / median(times)
const fmt = (n) => n.toFixed(0).padStart(7)
console.log(`desk decoders, ${ROUNDS} interleaved calls of each (node ${process.version})`)
console.log('MB/s of output: the median call, and the best; ratio: the median of the calls\' ratios, and of the best calls')
console.log(`${'case'.padEnd(32)} ${'packed'.padStart(6)}    desk  native  ratio    best desk  native  ratio   goal`)
for (const c of cases) {
  const ratio = median(c.ratios)
  const best = Math.min(...c.theirTimes) / Math.min(...c.oursTimes)
  const verdict = ratio >= c.goal ? 'met' : 'NOT met'
  console.log(
    `${c.label.padEnd(32)} ${c.note.padStart(6)} ${fmt(rate(c, c.oursTimes))} ${fmt(rate(c, c.theirTimes))} ${ratio.toFixed(2).padStart(5)}x ` +
      `${fmt(c.bytes / 1e3 / Math.min(...c.oursTimes))} ${fmt(c.bytes / 1e3 / Math.min(...c.theirTimes))} ${best.toFixed(2).padStart(5)}x  ` +
      `>= ${c.goal}x ${c.against}: ${verdict}`,
  )
}
console.log(`load average before ${loadBefore.map((n) => n.toFixed(2)).join(' ')}, after ${loadAfter.map((n) => n.toFixed(2)).join(' ')}`)
