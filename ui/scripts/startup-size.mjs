// Prints what each page loads before its first render: the entry script and
// every chunk it imports statically (dynamic imports, i.e. lazily loaded pages,
// are left out, except those of a small first module: an entry script that
// imports nothing but the loader helper and loads the rest of the page at
// once), raw and gzip.
// Usage: node startup-size.mjs [dist dir] (default: the build's output folder).
// Exits 1 when the start-up JS of a page with a budget is over it; the build
// runs it, so that fails the build.
import { readFileSync, readdirSync } from 'node:fs'
import { gzipSync } from 'node:zlib'
import { dirname, join, resolve } from 'node:path'

/** Start-up JS, gzip, of the main window and the machine window. */
const BUDGETS_GZIP = { 'index.html': 200 * 1024, 'desktop.html': 200 * 1024 }
const dist = resolve(process.argv[2] ?? process.env.KESTRUNE_UI_OUT ?? 'dist')

// Static imports only: `import "./x.js"`, `import {a} from "./x.js"`, `export … from "./x.js"`.
const STATIC_IMPORT = /(?:^|[;\n}])\s*(?:import|export)\s*(?:[^'"();]*?from\s*)?["'](\.{1,2}\/[^"']+\.js)["']/g
const DYNAMIC_IMPORT = /\bimport\(\s*["'`](\.{1,2}\/[^"'`]+\.js)["'`]\s*\)/g

function startupScripts(page) {
  const html = readFileSync(join(dist, page), 'utf8')
  const roots = [...html.matchAll(/<(?:script[^>]*type="module"[^>]*src|link[^>]*rel="modulepreload"[^>]*href)="([^"]+\.js)"/g)].map(
    (m) => resolve(dist, m[1]),
  )
  const seen = new Set()
  const walk = (file, entry = false) => {
    if (seen.has(file)) return
    seen.add(file)
    const text = readFileSync(file, 'utf8')
    const imports = [...text.matchAll(STATIC_IMPORT)].map((m) => m[1])
    for (const name of imports) walk(resolve(dirname(file), name))
    // A whole page's entry also holds the imports its components make when
    // first needed; only a first module's are made at start.
    const firstModule = entry && imports.every((name) => /\/preload-helper-[^/]*\.js$/.test(name))
    if (firstModule) for (const m of text.matchAll(DYNAMIC_IMPORT)) walk(resolve(dirname(file), m[1]))
  }
  roots.forEach((root) => walk(root, true))
  return [...seen]
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`
const over = []
for (const page of readdirSync(dist).filter((name) => name.endsWith('.html')).sort()) {
  let raw = 0
  let gzip = 0
  for (const file of startupScripts(page)) {
    const bytes = readFileSync(file)
    raw += bytes.length
    gzip += gzipSync(bytes, { level: 9 }).length
  }
  const limit = BUDGETS_GZIP[page]
  if (limit !== undefined && gzip > limit) over.push(page)
  const budget = limit !== undefined ? ` (budget ${kib(limit)})` : ''
  console.log(`start-up JS ${page.padEnd(14)} ${kib(raw).padStart(11)} raw ${kib(gzip).padStart(10)} gzip${budget}`)
}
if (over.length) {
  console.log(`more JS at start-up than the budget: ${over.join(', ')}`)
  process.exit(1)
}
