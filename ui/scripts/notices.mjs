// Writes THIRD-PARTY-NOTICES.txt into the build output: the licence texts of
// every package the pages ship (production dependencies, transitively).
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

const outDir = process.env.KESTRUNE_UI_OUT || 'dist'
const listing = execFileSync('npm', ['ls', '--omit=dev', '--all', '--parseable'], { encoding: 'utf8' })
const dirs = [...new Set(listing.split('\n').filter((line) => line.includes('node_modules')))].sort()

const sections = []
for (const dir of dirs) {
  const manifest = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'))
  const licenceFile = readdirSync(dir).find((name) => /^(licen[cs]e|copying)(\.|$)/i.test(name))
  const text = licenceFile ? readFileSync(join(dir, licenceFile), 'utf8').trim() : `Licence: ${manifest.license ?? 'unknown'}`
  sections.push(`${manifest.name} ${manifest.version} (${manifest.license ?? 'unknown'})\n\n${text}\n`)
}

if (!existsSync(outDir)) throw new Error(`no build output in ${outDir}`)
const header = 'kestrune includes the following open-source packages.\n'
writeFileSync(join(outDir, 'THIRD-PARTY-NOTICES.txt'), [header, ...sections].join('\n' + '-'.repeat(72) + '\n\n'))
console.log(`THIRD-PARTY-NOTICES.txt: ${sections.length} packages`)
