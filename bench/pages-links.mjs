// Page changes made the way a user or the tray makes them: `kestrune://` links
// that a second launch hands to the running program, which was started as
// from a desktop (no automation, no inspector), its memory read from /proc.
// Parts of bench/pages:
//
//   links-soak   mixed events at about 1,000 a second and a link every 5 s;
//   links-churn  links alone, one every BENCH_LINK_INTERVAL_MS (1,000 ms
//                unless set): the same memory per change, sooner.
//
// Each prints the web process's resident memory by minute, its growth after
// the warm-up (the first 10 minutes, or the first quarter of a shorter run)
// and per page change, its anonymous memory by kind of mapping, and the load
// average. BENCH_LINKS_SAMPLES=<file> writes every sample there as CSV.
// BENCH_LINKS_INSPECT=1 starts the program under WebKit's HTTP inspector
// instead and adds the JavaScript heap after a full collection to each
// sample: what the pages keep, against what the engine's allocator holds.
import fs from 'node:fs'
import os from 'node:os'
import { Inspector } from './inspector.mjs'
import { anonymousByKind, rssOf } from './processes.mjs'
import { waitFor } from '../tests/e2e/webdriver.mjs'

// The soak's pages, by the words of the links that open them.
const ROTATION = ['status', 'activity', 'permissions', 'plugins', 'donation', 'network', 'machines', 'library', 'training', 'settings']
const SOAK_INTERVAL_MS = 5000
const CHURN_INTERVAL_MS = Number(process.env.BENCH_LINK_INTERVAL_MS ?? 1000)
// How long a program started without a page to ask is left to draw its window.
const START_SECONDS = 15
// The growth goal after the warm-up, over an hour of a link every 5 s.
const GOAL_MIB = 10
const GOAL_CHANGES = (50 * 60 * 1000) / SOAK_INTERVAL_MS
// Anonymous memory by kind is read every this many changes (a walk of smaps).
const KINDS_EVERY = 6

const mib = (n) => `${n.toFixed(1)} MiB`
const kib = (n) => (n === null ? 'too short to tell' : `${(n * 1024).toFixed(1)} KiB per change`)
const load = () => os.loadavg().map((n) => n.toFixed(2)).join(' ')

/**
 * Runs `parts` of links-soak and links-churn; `tools` are bench/pages' own:
 * the Harness, the web processes under a pid, a least-squares slope, the
 * mixed events, the list pages' answers and the connection wait.
 */
export async function linkParts(parts, build, seconds, tools) {
  if (parts.includes('links-soak')) await linkRun(build, seconds, tools, { events: true, interval: SOAK_INTERVAL_MS })
  if (parts.includes('links-churn')) await linkRun(build, seconds, tools, { events: false, interval: CHURN_INTERVAL_MS })
}

async function linkRun(build, seconds, tools, { events, interval }) {
  const { Harness, webProcesses, slope, mixed, listPages, connected } = tools
  const inspect = process.env.BENCH_LINKS_INSPECT === '1'
  const warmup = Math.min(600, seconds / 4)
  console.log(
    `\nlinks-${events ? 'soak' : 'churn'}: a page change by a kestrune:// link from a second launch every ${interval} ms` +
      `${events ? ', about 1,000 mixed events a second' : ', no events'}, for ${seconds} s; ` +
      `the program started ${inspect ? 'under the HTTP inspector' : 'as from a desktop'}`,
  )
  console.log(
    `goal: web process growth after the first 10 minutes <= ${GOAL_MIB} MiB over an hour of a link every 5 s ` +
      `(${((GOAL_MIB / GOAL_CHANGES) * 1024).toFixed(1)} KiB per change)`,
  )
  const harness = new Harness(build)
  let page = null
  try {
    if (inspect) {
      page = await Inspector.open(await harness.startInspectable(), 'index.html')
    } else {
      await harness.startDesktop()
    }
    await connected(harness.fake)
    for (const list of listPages) for (const [op, result] of Object.entries(list.answers(100))) await harness.fake.command(`answer ${op} ${JSON.stringify(result)}`)
    const pids = await waitFor(async () => {
      const found = webProcesses(harness.program.pid)
      return found.length ? found : undefined
    }, { timeout: 30_000, what: 'the web process' })
    await new Promise((r) => setTimeout(r, START_SECONDS * 1000))
    const link = async (word) => {
      const { code, output } = await harness.launchAgain([`kestrune://${word}`])
      if (code !== 0) throw new Error(`the launch with kestrune://${word} ended with ${code}: ${output}`)
    }
    // One round of every page first, as the soak does.
    for (const word of ROTATION) {
      await link(word)
      await new Promise((r) => setTimeout(r, 1000))
    }
    const loadStart = load()
    const samples = []
    const csv = process.env.BENCH_LINKS_SAMPLES
    if (csv) fs.writeFileSync(csv, 'seconds,changes,web_rss_mib,program_rss_mib,engine_mib,c_heap_mib,jit_mib,other_mib,js_heap_mib\n')
    const sample = async (changes, at) => {
      const kinds = changes % KINDS_EVERY === 0 ? anonymousByKind(pids[0]) : null
      const heap = inspect && kinds ? (await page.memory()).javascript / 1_048_576 : null
      const s = { at, changes, rss: pids.reduce((sum, pid) => sum + rssOf(pid), 0), program: rssOf(harness.program.pid), kinds, heap }
      samples.push(s)
      if (csv) {
        const k = (name) => (kinds ? (kinds[name] ?? 0).toFixed(2) : '')
        fs.appendFileSync(
          csv,
          `${at.toFixed(1)},${changes},${s.rss.toFixed(2)},${s.program.toFixed(2)},${k('engine allocator')},${k('C heap')},` +
            `${k('JIT code')},${k('other anonymous')},${heap === null ? '' : heap.toFixed(2)}\n`,
        )
      }
    }
    const startedAt = Date.now()
    const elapsed = () => (Date.now() - startedAt) / 1000
    await sample(0, 0)
    let changes = 0
    let nextChange = Date.now() + interval
    let sent = 0
    while (elapsed() < seconds) {
      const tick = Date.now()
      if (events) {
        for (const line of mixed) await harness.fake.command(`send-many 25 ${JSON.stringify(line)}`)
        sent += 25 * mixed.length
      }
      if (Date.now() >= nextChange) {
        await link(ROTATION[changes++ % ROTATION.length])
        nextChange += interval
        await sample(changes, elapsed())
      }
      await new Promise((r) => setTimeout(r, Math.max(0, (events ? 100 : Math.min(100, nextChange - Date.now())) - (Date.now() - tick))))
    }
    report(samples, { seconds, warmup, changes, sent, loadStart, slope })
  } catch (error) {
    console.error(String(error?.stack ?? error))
    console.error(harness.logTails())
    process.exitCode = 1
  } finally {
    page?.close()
    await harness.stop()
  }
}

function report(samples, { seconds, warmup, changes, sent, loadStart, slope }) {
  const last = samples[samples.length - 1]
  const at = (second) => samples.reduce((best, s) => (Math.abs(s.at - second) < Math.abs(best.at - second) ? s : best))
  const marks = [0, 5, 10, 15, 20, 25, 30, 40, 50, 60].map((m) => m * 60).filter((second) => second <= last.at + 1)
  if (!marks.includes(Math.round(last.at))) marks.push(last.at)
  console.log(`  ${changes} page changes${sent ? ` and ${sent} events` : ''} in ${last.at.toFixed(0)} s`)
  console.log(`  web process by minute: ${marks.map((second) => `${(second / 60).toFixed(0)}: ${at(second).rss.toFixed(1)}`).join(', ')} MiB`)
  const warm = at(warmup)
  const later = samples.filter((s) => s.at >= warmup)
  const perChange = (list, key = (s) => s.rss) => slope(list.map((s) => [s.changes, key(s)]))
  const lateSlope = perChange(later)
  const projected = lateSlope === null ? null : lateSlope * GOAL_CHANGES
  console.log(
    `  after the first ${(warmup / 60).toFixed(0)} minutes: ${mib(warm.rss)} -> ${mib(last.rss)} (${(last.rss - warm.rss).toFixed(1)} MiB), ` +
      `${kib(lateSlope)}` +
      (projected === null ? '' : `, ${projected.toFixed(1)} MiB over 50 minutes of a link every 5 s (goal <= ${GOAL_MIB}: ${projected <= GOAL_MIB ? 'met' : 'NOT MET'})`),
  )
  const thirds = [0, 1, 2].map((i) => perChange(samples.filter((s) => s.at >= (last.at * i) / 3 && s.at <= (last.at * (i + 1)) / 3)))
  console.log(`  per change over the whole run: ${kib(perChange(samples))}; by thirds of the run: ${thirds.map(kib).join(', ')}`)
  const withKinds = samples.filter((s) => s.kinds)
  const firstKinds = withKinds.find((s) => s.at >= warmup) ?? withKinds[0]
  const lastKinds = withKinds[withKinds.length - 1]
  const names = Object.keys(lastKinds.kinds).filter((name) => Math.abs(lastKinds.kinds[name] - (firstKinds.kinds[name] ?? 0)) >= 0.05)
  console.log(
    `  anonymous memory by kind of mapping, from minute ${(firstKinds.at / 60).toFixed(0)}: ` +
      names.map((name) => `${name} ${mib(firstKinds.kinds[name] ?? 0)} -> ${mib(lastKinds.kinds[name])}`).join(', '),
  )
  const heaps = withKinds.filter((s) => s.heap !== null)
  if (heaps.length) {
    console.log(
      `  JavaScript heap after a full collection: ${mib(heaps[0].heap)} -> ${mib(heaps[heaps.length - 1].heap)}, ` +
        `after the warm-up ${kib(perChange(heaps.filter((s) => s.at >= warmup), (s) => s.heap))}`,
    )
  }
  console.log(`  program process: ${mib(samples[0].program)} -> ${mib(last.program)}`)
  console.log(`  load average (1, 5, 15 min): ${loadStart} at the start, ${load()} at the end`)
}
