// The Activity page under a busy agent: `invocation.finished` events at
// 20 a second, each of which asks the page's store to reload its records.
// Part "activity" of bench/pages. Four cases, each in a program of its own:
//
//   shown     Activity shown with 100 records, the same on every reload;
//   agent     Activity shown with 100 records, each event's request added as
//             the newest record at the top (the oldest dropping off the end),
//             as a real agent's are: every reload brings new rows;
//   elsewhere 3,000 records loaded on Activity, then another page shown;
//   events    Activity shown with 100 records and the service holding every
//             reload's answer: what the events alone cost the page.
//
// Each case prints the web processes' CPU seconds per second of the stream
// (from /proc/<pid>/stat), their idle figure before it, how many reloads the
// service was asked for during the stream and after its last event, and the
// load average. BENCH_ACTIVITY_SECONDS sets the stream's length (12 s),
// BENCH_ACTIVITY_ROUNDS the streams per case (3, the median printed).
import os from 'node:os'
import { cpuSecondsOf } from './processes.mjs'
import { waitFor } from '../tests/e2e/webdriver.mjs'

const RATE = 20
const SECONDS = Number(process.env.BENCH_ACTIVITY_SECONDS ?? 12)
const ROUNDS = Number(process.env.BENCH_ACTIVITY_ROUNDS ?? 3)
// Long enough for the reload that follows the last event to end.
const TAIL_MS = 2000
const GOAL = 0.15
const ROWS = '.wyx-frame__stage tbody tr'

const CASES = [
  { name: 'shown', records: 100, goal: 0.06, says: 'Activity shown, 100 records' },
  { name: 'agent', records: 100, growing: true, goal: 0.12, says: 'Activity shown, 100 records, each event adding the newest at the top' },
  { name: 'elsewhere', records: 3000, away: 'Settings', says: '3,000 records loaded, Settings shown' },
  { name: 'events', records: 100, held: true, says: 'Activity shown, 100 records, every reload held by the service (the events alone)' },
]

const load = () => os.loadavg().map((n) => n.toFixed(2)).join(' ')
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const webCpu = (pids) => pids.reduce((sum, pid) => sum + cpuSecondsOf(pid), 0)

/**
 * Runs the part; `tools` are bench/pages' own: a fresh program per case
 * (`withProgram`), the web processes under a pid, a click on the rail, and
 * the Activity page's answers by size.
 */
export async function activityPart({ withProgram, webProcesses, openPage, activityAnswers }) {
  const only = process.env.BENCH_ACTIVITY_CASES?.split(',')
  console.log(`\nactivity: ${RATE} invocation.finished events a second for ${SECONDS} s, ${ROUNDS} streams per case`)
  console.log(`goal: web processes <= ${GOAL} s of CPU per second of the stream (shown <= 0.06, agent <= 0.12); a reload after the last event`)
  for (const c of CASES.filter((c) => !only || only.includes(c.name))) {
    await withProgram(async ({ session, fake, harness }) => {
      for (const [op, result] of Object.entries(activityAnswers(c.records))) await fake.command(`answer ${op} ${JSON.stringify(result)}`)
      await openPage(session, 'Activity')
      await waitFor(async () => ((await session.execute(`return document.querySelectorAll(arguments[0]).length`, ROWS)) > 0 ? true : undefined), {
        timeout: 60_000,
        what: 'the Activity rows',
      })
      if (c.away) await openPage(session, c.away)
      if (c.held) await fake.command('stall audit.recent')
      // The service's newest record; a growing case has each event add one.
      let top = c.records
      const pids = webProcesses(harness.program.pid)
      const reloads = async () => JSON.parse(await fake.command('request-lines audit.recent')).length
      const figures = []
      for (let round = 1; round <= ROUNDS; round++) {
        // A page just opened keeps the process busy for a few seconds (compiling its code).
        await sleep(round === 1 ? 8000 : 3000)
        const idleFrom = webCpu(pids)
        await sleep(2000)
        const idle = (webCpu(pids) - idleFrom) / 2
        const loadBefore = load()
        const asked = await reloads()
        const cpuFrom = webCpu(pids)
        const start = Date.now()
        const total = RATE * SECONDS
        for (let i = 0; i < total; i++) {
          await sleep(start + (i * 1000) / RATE - Date.now())
          if (c.growing) await fake.command(`answer audit.recent ${JSON.stringify(activityAnswers(c.records, ++top)['audit.recent'])}`)
          await fake.send({ event: 'invocation.finished', invocation_id: `bench-${round}-${i}`, capability: 'fs.read', outcome: 'ok', prompted_user: false })
        }
        const elapsed = (Date.now() - start) / 1000
        const perSecond = (webCpu(pids) - cpuFrom) / elapsed
        const during = (await reloads()) - asked
        await sleep(TAIL_MS)
        const after = (await reloads()) - asked - during
        if (c.growing) {
          // The figure means nothing unless the rows followed the records.
          const shown = await session.execute(`return document.querySelector(arguments[0])?.cells[1]?.textContent.trim()`, ROWS)
          const newest = activityAnswers(1, top)['audit.recent'].records[0].capability
          if (shown !== newest) throw new Error(`the top row shows ${shown}, not the newest record's ${newest}`)
        }
        figures.push(perSecond)
        console.log(
          `  ${c.says}, stream ${round}: ${perSecond.toFixed(3)} s of web CPU per second (idle before: ${idle.toFixed(3)}), ` +
            `${total} events in ${elapsed.toFixed(1)} s, reloads asked for during it ${during}, after its last event ${after}; ` +
            `load average ${loadBefore} -> ${load()}`,
        )
      }
      const middle = median(figures)
      const goal = c.goal ?? GOAL
      console.log(`  ${c.says}: median ${middle.toFixed(3)} s of web CPU per second (goal <= ${goal}: ${middle <= goal ? 'met' : 'NOT MET'})`)
    })
  }
}
