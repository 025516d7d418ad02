// Every page under every event it hears: the twelve pages of the main window,
// each shown in turn by a `kestrune://` link for a few minutes, while the
// service streams all of its events with changing figures and answers every
// load with replies that agree with them (pages-events-world.mjs). The
// program is started as from a desktop (no automation, no inspector) and its
// web processes are read from /proc. Part "page-events" of bench/pages.
//
// For each page it prints the web processes' resident memory after the
// page's warm-up (its first minute), their growth over the rest of its time, and their CPU
// seconds per second of that time; a page that grows more than 2 MiB is
// flagged. Settings:
//   BENCH_EVENTS_MINUTES  minutes per page (3)
//   BENCH_EVENTS_WARM_S   seconds of each page's warm-up, before its growth is told (60)
//   BENCH_EVENTS_PAGES    link words of the pages to show (all twelve, in rail order)
//   BENCH_EVENTS_SCALE    the stream's rate as a multiple of the world's (1)
//   BENCH_EVENTS_ONLY     event names to send, comma-separated (every one)
//   BENCH_EVENTS_DROP_S   seconds between two drops of the connection by the
//                         service, which the pages hear as bridge states (60; 0: none)
//   BENCH_EVENTS_SAMPLES  a file to write every sample to, as CSV
//   BENCH_EVENTS_INSPECT  1: the program under WebKit's HTTP inspector instead, and a
//                         column of the JavaScript heap after a full collection each
//                         minute (what the pages keep, against what the engine holds),
//                         with its growth beside each page's
//   BENCH_EVENTS_SERVE_BARE 1: serve.get answers without its `config`, which only the
//                         serve.state events bring: on Lending each event puts the
//                         hosting card's settings on the page and the reload after it
//                         takes them off again, and each page's line tells how often
//                         that happened and the growth per time
//
// What one mount of the hosting card's settings leaves behind, as measured for it:
//   BENCH_EVENTS_PAGES=donation BENCH_EVENTS_MINUTES=4 BENCH_EVENTS_WARM_S=120 \
//   BENCH_EVENTS_DROP_S=0 BENCH_EVENTS_SERVE_BARE=1 \
//   BENCH_EVENTS_ONLY=serve.state,net.state,invocation.finished,pool.state,mesh.state \
//   bench/pages build page-events
// (about 50 events a second, 10 of them serve.state; the growth told is minute 2 to 4).
import fs from 'node:fs'
import os from 'node:os'
import { Inspector } from './inspector.mjs'
import { ServiceWorld, EVENT_RATES } from './pages-events-world.mjs'
import { anonymousByKind, cpuSecondsOf, rssOf } from './processes.mjs'
import { waitFor } from '../tests/e2e/webdriver.mjs'

const PAGES = [
  ['status', 'This computer'], ['machines', 'Machines'], ['secrets', 'Secrets'], ['studio', 'Studio'],
  ['training', 'Training'], ['library', 'Library'], ['permissions', 'Permissions'], ['plugins', 'Plug-ins'],
  ['donation', 'Lending'], ['network', 'Network'], ['activity', 'Activity'], ['settings', 'Settings'],
]
const MINUTES = Number(process.env.BENCH_EVENTS_MINUTES ?? 3)
const SCALE = Number(process.env.BENCH_EVENTS_SCALE ?? 1)
const ONLY = process.env.BENCH_EVENTS_ONLY?.split(',')
const DROP_SECONDS = Number(process.env.BENCH_EVENTS_DROP_S ?? 60)
const SERVE_BARE = process.env.BENCH_EVENTS_SERVE_BARE === '1'
// The page's first minute is its warm-up: code compiled, first loads, caches.
const WARM_SECONDS = Number(process.env.BENCH_EVENTS_WARM_S ?? Math.min(60, (MINUTES * 60) / 3))
const GOAL_MIB = 2
const TICK_MS = 100
const REPLIES_EVERY_MS = 1000
const SAMPLE_EVERY_MS = 5000
// How long a program started without a page to ask is left to draw its window.
const START_SECONDS = 15

const sleep = (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms)))
const load = () => os.loadavg().map((n) => n.toFixed(2)).join(' ')
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN
}

/**
 * Has the fake service answer every load as `world` would now; call it again
 * as the world moves (it sends only the answers that changed).
 */
export function worldAnswers(world, fake, { serveBare = false } = {}) {
  const answered = new Map()
  return async () => {
    const replies = world.replies()
    if (serveBare) delete replies['serve.get'].config
    for (const [op, result] of Object.entries(replies)) {
      const text = JSON.stringify(result)
      if (answered.get(op) === text) continue
      answered.set(op, text)
      await fake.command(`answer ${op} ${text}`)
    }
  }
}

/** Runs the part; `tools` are bench/pages' own: the Harness, the web processes under a pid, a least-squares slope, the connection wait. */
export async function pageEventsPart(build, { Harness, webProcesses, slope, connected }) {
  const only = process.env.BENCH_EVENTS_PAGES?.split(',')
  const pages = PAGES.filter(([word]) => !only || only.includes(word))
  const rates = Object.entries(EVENT_RATES).filter(([name]) => !ONLY || ONLY.includes(name))
  const perSecond = rates.reduce((sum, [, rate]) => sum + rate * SCALE, 0)
  console.log(
    `\npage-events: ${pages.length} pages in turn, ${MINUTES} min each, shown by kestrune:// links; ` +
      `about ${perSecond.toFixed(0)} events a second of ${rates.length} kinds with changing figures` +
      `${DROP_SECONDS > 0 ? `, the connection dropped by the service every ${DROP_SECONDS} s` : ''}; ` +
      'the program started as from a desktop',
  )
  console.log(`  events a second: ${rates.map(([name, rate]) => `${name} ${+(rate * SCALE).toFixed(2)}`).join(', ')}`)
  if (SERVE_BARE) console.log('  serve.get answers without its settings: each serve.state brings them, each reload takes them away')
  console.log(`goal: no page grows the web processes by more than ${GOAL_MIB} MiB after its first ${WARM_SECONDS} s`)

  const harness = new Harness(build)
  const csv = process.env.BENCH_EVENTS_SAMPLES
  const inspect = process.env.BENCH_EVENTS_INSPECT === '1'
  let inspector = null
  try {
    if (inspect) inspector = await Inspector.open(await harness.startInspectable(), 'index.html')
    else await harness.startDesktop()
    await connected(harness.fake)
    const world = new ServiceWorld(1, { scale: SCALE })
    const answer = worldAnswers(world, harness.fake, { serveBare: SERVE_BARE })
    await answer()
    await waitFor(
      async () => {
        const found = webProcesses(harness.program.pid)
        return found.length ? found : undefined
      },
      { timeout: 30_000, what: 'the web process' },
    )
    // The approval window's page may get a process of its own later: read the processes anew at each sample.
    const web = () => webProcesses(harness.program.pid)
    await sleep(START_SECONDS * 1000)
    const link = async (word) => {
      const { code, output } = await harness.launchAgain([`kestrune://${word}`])
      if (code !== 0) throw new Error(`the launch with kestrune://${word} ended with ${code}: ${output}`)
    }
    if (csv) fs.writeFileSync(csv, 'page,seconds,web_rss_mib,web_cpu_s,events,rss_by_process_mib,js_heap_mib,engine_mib,c_heap_mib,jit_mib,other_mib\n')

    let sent = 0
    let lost = 0
    let serveStates = 0
    const reloads = async () => {
      const reply = await harness.fake.command('request-lines serve.get')
      return JSON.parse(reply.replace(/^ok /, '')).length
    }
    let lastDrop = Date.now()
    let lastReplies = 0
    /** Streams the world's events for `seconds`, sampling the web processes; the samples. */
    const stream = async (word, seconds) => {
      const samples = []
      const startedAt = Date.now()
      let nextSample = startedAt
      let tick = startedAt
      while (Date.now() - startedAt < seconds * 1000) {
        const events = world.step(TICK_MS).filter((event) => !ONLY || ONLY.includes(event.event))
        if (events.length) {
          // While the program reconnects after a drop there is no connection to send on.
          const delivered = await harness.fake.command(`send-lines ${JSON.stringify(events)}`).then(() => true, () => false)
          if (delivered) {
            sent += events.length
            serveStates += events.filter((event) => event.event === 'serve.state').length
          } else lost += events.length
        }
        if (Date.now() - lastReplies >= REPLIES_EVERY_MS) {
          lastReplies = Date.now()
          await answer()
        }
        if (DROP_SECONDS > 0 && Date.now() - lastDrop >= DROP_SECONDS * 1000) {
          lastDrop = Date.now()
          await harness.fake.command('drop')
        }
        if (Date.now() >= nextSample) {
          const now = web()
          const each = now.map(rssOf)
          const s = {
            at: (Date.now() - startedAt) / 1000, rss: each.reduce((sum, mib) => sum + mib, 0), cpu: now.reduce((sum, pid) => sum + cpuSecondsOf(pid), 0),
            serveStates, reloads: SERVE_BARE ? await reloads() : 0, heap: null,
          }
          samples.push(s)
          // Once a minute and at the page's last sample: the JavaScript heap (under the inspector), and anonymous memory by kind (a walk of smaps).
          const minute = samples.length % 12 === 1 || Date.now() + SAMPLE_EVERY_MS - startedAt >= seconds * 1000
          const heap = inspector && minute ? (await inspector.memory()).javascript / 1_048_576 : null
          s.heap = heap
          const kinds = {}
          if (minute) for (const pid of now) for (const [kind, mib] of Object.entries(anonymousByKind(pid))) kinds[kind] = (kinds[kind] ?? 0) + mib
          const kind = (name) => (minute ? (kinds[name] ?? 0).toFixed(2) : '')
          if (csv) {
            fs.appendFileSync(
              csv,
              `${word},${s.at.toFixed(1)},${s.rss.toFixed(2)},${s.cpu.toFixed(2)},${sent},${each.map((mib) => mib.toFixed(1)).join(';')},` +
                `${heap === null ? '' : heap.toFixed(2)},${kind('engine allocator')},${kind('C heap')},${kind('JIT code')},${kind('other anonymous')}\n`,
            )
          }
          nextSample += SAMPLE_EVERY_MS
        }
        tick += TICK_MS
        await sleep(tick - Date.now())
      }
      return samples
    }

    // One visit of every page first, as the other page benches do: what lives
    // as long as the window is made then.
    for (const [word] of pages) {
      await link(word)
      await stream(word, 2)
    }
    const rows = []
    const loadStart = load()
    for (const [word, label] of pages) {
      await link(word)
      const samples = await stream(word, MINUTES * 60)
      rows.push({ label, ...figures(samples, slope) })
      const r = rows[rows.length - 1]
      console.log(`  ${label}: ${r.warm.toFixed(1)} MiB after ${WARM_SECONDS} s, ${signed(r.growth)} MiB over the rest, ${r.cpu.toFixed(3)} s of CPU a second; load ${load()}`)
      if (r.heapGrowth !== null) console.log(`    JavaScript heap after a full collection: ${signed(r.heapGrowth)} MiB over the rest`)
      if (SERVE_BARE) {
        // Each event that finds the settings off puts them on, each reload that lands after it takes them off:
        // the settings were put on about as often as the fewer of the two.
        const mounts = Math.min(r.serveStates, r.reloads)
        console.log(
          `    over the rest: ${r.serveStates} serve.state, ${r.reloads} reloads of serve.get; ` +
            `${mounts ? `${((r.growth * 1024) / mounts).toFixed(1)} KiB` : 'nothing'} per mount of the settings`,
        )
      }
    }
    console.log(`\n  ${'page'.padEnd(14)} ${'web RSS after warm-up'.padStart(22)} ${'growth over the rest'.padStart(21)} ${'trend'.padStart(12)} ${'CPU s/s'.padStart(8)}`)
    for (const r of rows) {
      const flag = r.growth > GOAL_MIB ? `  over ${GOAL_MIB} MiB` : ''
      console.log(
        `  ${r.label.padEnd(14)} ${`${r.warm.toFixed(1)} MiB`.padStart(22)} ${`${signed(r.growth)} MiB`.padStart(21)} ` +
          `${`${signed(r.trend)} MiB`.padStart(12)} ${r.cpu.toFixed(3).padStart(8)}${flag}`,
      )
    }
    console.log(`  ${web().length} web processes (the main and the approval window's)`)
    console.log(`  ${sent} events sent, ${lost} not sent while the program reconnected; load average (1, 5, 15 min): ${loadStart} at the start, ${load()} at the end`)
    console.log('  growth: the median of the last 30 s against the median around the end of the warm-up; trend: the least-squares line over the rest')
  } catch (error) {
    console.error(String(error?.stack ?? error))
    console.error(harness.logTails())
    process.exitCode = 1
  } finally {
    inspector?.close()
    await harness.stop()
  }
}

const signed = (n) => `${n >= 0 ? '+' : ''}${n.toFixed(1)}`

/** A page's figures from its samples: resident memory once warm, its growth after, and CPU per second after. */
function figures(samples, slope) {
  const last = samples[samples.length - 1]
  const around = (from, to) => median(samples.filter((s) => s.at >= from && s.at <= to).map((s) => s.rss))
  // Medians over a window: the engine's collections make resident memory saw-tooth.
  const warm = around(WARM_SECONDS - 10, WARM_SECONDS + 10)
  const end = around(last.at - 30, last.at)
  const rest = samples.filter((s) => s.at >= WARM_SECONDS)
  const line = slope(rest.map((s) => [s.at, s.rss]))
  const first = rest[0] ?? last
  const heaps = rest.filter((s) => s.heap !== null)
  return {
    warm,
    growth: end - warm,
    heapGrowth: heaps.length > 1 ? heaps[heaps.length - 1].heap - heaps[0].heap : null,
    // Counted from the first sample after the warm-up.
    serveStates: last.serveStates - first.serveStates,
    reloads: last.reloads - first.reloads,
    trend: line === null ? 0 : line * (last.at - first.at),
    cpu: last.at > first.at ? (last.cpu - first.cpu) / (last.at - first.at) : 0,
  }
}
