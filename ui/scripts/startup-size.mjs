// Prints what each page loads before its first render: the entry script and
// every chunk it imports statically (dynamic imports, i.e. lazily loaded pages,
// are left out, except those of the entry script itself: a small first module
// that loads the rest of the page at once), raw and gzip. Usage: node startup-size.mjs <dist dir>
// Exits 1 when the index page's start-up JS is over its budget.
import { readFileSync, readdirSync } from 'node:fs'
import { gzipSync } from 'node:zlib'
import { dirname, join, resolve } from 'node:path'

const BUDGET_GZIP = 200 * 1024
const dist = resolve(process.argv[2] ?? 'dist')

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
    for (const m of text.matchAll(STATIC_IMPORT)) walk(resolve(dirname(file), m[1]))
    if (entry) for (const m of text.matchAll(DYNAMIC_IMPORT)) walk(resolve(dirname(file), m[1]))
  }
  roots.forEach((root) => walk(root, true))
  return [...seen]
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`
let over = false
for (const page of readdirSync(dist).filter((name) => name.endsWith('.html')).sort()) {
  let raw = 0
  let gzip = 0
  for (const file of startupScripts(page)) {
    const bytes = readFileSync(file)
    raw += bytes.length
    gzip += gzipSync(bytes, { level: 9 }).length
  }
  const budget = page === 'index.html' ? ` (budget ${kib(BUDGET_GZIP)})` : ''
  if (page === 'index.html' && gzip > BUDGET_GZIP) over = true
  console.log(`start-up JS ${page.padEnd(14)} ${kib(raw).padStart(11)} raw ${kib(gzip).padStart(10)} gzip${budget}`)
}
if (over) {
  console.log('the index page loads more JS at start-up than its budget')
  process.exit(1)
}
