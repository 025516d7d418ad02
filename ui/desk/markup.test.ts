// Everything a machine sends is drawn as text. Markup injection would let a
// machine put its own controls and links into this page, so no component on
// the desktop's path may hand it raw HTML.
import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

const ui = join(dirname(fileURLToPath(import.meta.url)), '..')

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) return sources(path)
    return /\.(vue|ts)$/.test(entry.name) && !/\.test\.ts$/.test(entry.name) ? [path] : []
  })
}

// The desk itself, and the kit components it draws machine texts with.
const DRAWN_BY_THE_DESK = [
  ...sources(join(ui, 'desk')),
  ...sources(join(ui, 'kit/terminal')),
  join(ui, 'kit/conversation/YCode.vue'),
  join(ui, 'kit/conversation/YLogFeed.vue'),
]

describe('the machine desktop renders machine content as text', () => {
  it.each(DRAWN_BY_THE_DESK.map((path) => [relative(ui, path), path]))('%s holds no raw HTML sink', (_name, path) => {
    const source = readFileSync(path, 'utf8')
    expect(source).not.toMatch(/v-html|innerHTML\s*=|outerHTML\s*=|insertAdjacentHTML|document\.write\(/)
  })
})
