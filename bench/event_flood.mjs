// Floods events through the fake service into the real program's pages and
// prints events per second into the main page, the longest the page's main
// thread was busy during each flood, and memory before and after. Run through
// bench/event-flood, which provides the display. The kind "approval" floods
// pending approval requests instead of session states: more than the program
// holds for the pages, so some are dropped and the count that arrived is shown.
import path from 'node:path'
import { Harness } from '../tests/e2e/harness.mjs'
import { childrenByParent, cpuSecondsOf, rssOf } from './processes.mjs'
import { waitFor } from '../tests/e2e/webdriver.mjs'

const build = path.resolve(process.argv[2] ?? 'build')
const EVENTS = Number(process.argv[3] ?? 10_000)
const FLOODS = Number(process.argv[4] ?? 6)
const KIND = process.argv[5] ?? 'session'
// "stall": the web processes are stopped while the program reads the flood, as
// a page that hangs would be; what the program holds for them meanwhile shows.
const STALL = process.argv[6] === 'stall'
const KINDS = {
  session: {
    line: { event: 'session.state', state: 'connected' },
    event: 'kestrune://session-state',
  },
  approval: {
    line: {
      event: 'approval.request',
      invocation_id: 'bench-approval',
      capability: 'notes.write',
      description: 'Save a summary to your notes',
      risk: 'mutate',
      params_summary: 'notes/summary.md',
      allow_remember: true,
      prompt_timeout_seconds: 90,
      attribution: { origin: 'agent', actor_name: 'Helper', surface: 'chat', stated_reason: 'to keep a summary' },
    },
    event: 'kestrune://approval-request',
  },
}
if (!KINDS[KIND]) throw new Error(`kind must be one of ${Object.keys(KINDS).join(', ')}`)
const LINE = JSON.stringify(KINDS[KIND].line)
// A flood that stops growing in the page for this long has ended there.
const SETTLED_MS = 3000

function usage(pid) {
  const children = childrenByParent()
  let tree = 0
  let otherCpu = 0
  const todo = [pid]
  while (todo.length) {
    const p = todo.pop()
    tree += rssOf(p)
    if (p !== pid) otherCpu += cpuSecondsOf(p)
    todo.push(...(children.get(p) ?? []))
  }
  const others = []
  const walk = [...(children.get(pid) ?? [])]
  while (walk.length) {
    const p = walk.pop()
    others.push(p)
    walk.push(...(children.get(p) ?? []))
  }
  return { native: rssOf(pid), tree, nativeCpu: cpuSecondsOf(pid), webCpu: otherCpu, others }
}

const harness = new Harness(build)
try {
  const session = await harness.start()
  const fake = harness.fake
  await fake.command('listen')
  await fake.command('wait-connection 1 20000')
  await fake.command('wait-request status 1 20000')
  await session.switchToPage('index.html')
  await session.executeAsync(`
    const done = arguments[arguments.length - 1]
    const probe = (window.__flood = { count: 0, first: 0, last: 0, worst: 0 })
    // A 5 ms timer: how late it fires is how long the page could not answer input.
    let tick = performance.now()
    setInterval(() => {
      const now = performance.now()
      probe.worst = Math.max(probe.worst, now - tick - 5)
      tick = now
    }, 5)
    window.__KESTRUNE__.listen(arguments[0], () => {
      if (probe.count++ === 0 || probe.first === 0) probe.first = Date.now()
      probe.last = Date.now()
    }).then(() => done(true), (e) => done(String(e)))`, KINDS[KIND].event)
  await new Promise((r) => setTimeout(r, 1000))

  const pid = harness.program.pid
  console.log(`${FLOODS} floods of ${EVENTS} ${KIND} events into the main page (and the approval page)`)
  const first = usage(pid)
  console.log(`before: native RSS ${first.native.toFixed(1)} MiB, process tree RSS ${first.tree.toFixed(1)} MiB`)
  let arrived = 0
  for (let i = 1; i <= FLOODS; i++) {
    const target = arrived + EVENTS
    await session.execute('window.__flood.worst = 0; window.__flood.first = 0')
    const before = usage(pid)
    // Sampled apart from the page, which may be too busy to answer.
    let peak = { native: 0, tree: 0 }
    const sampler = setInterval(() => {
      const now = usage(pid)
      peak = { native: Math.max(peak.native, now.native), tree: Math.max(peak.tree, now.tree) }
    }, 50)
    const stopped = STALL ? before.others : []
    for (const p of stopped) process.kill(p, 'SIGSTOP')
    const sent = Date.now()
    await fake.command(`send-many ${EVENTS} ${LINE}`)
    if (STALL) {
      // Until the program has read the whole flood: its CPU time stops growing.
      let cpu = -1
      for (let now = usage(pid).nativeCpu; now !== cpu; now = usage(pid).nativeCpu) {
        cpu = now
        await new Promise((r) => setTimeout(r, 1000))
      }
      const stalled = usage(pid)
      console.log(`  with the pages stopped: native RSS ${stalled.native.toFixed(1)} MiB`)
      for (const p of stopped) process.kill(p, 'SIGCONT')
    }
    let seen = { count: arrived, at: Date.now() }
    const probe = await waitFor(
      async () => {
        const p = await session.execute('return window.__flood')
        if (p.count >= target) return p
        if (p.count !== seen.count) seen = { count: p.count, at: Date.now() }
        return Date.now() - seen.at > SETTLED_MS ? p : undefined
      },
      { timeout: 300_000, interval: 20, what: `${target} events in the page` },
    ).finally(() => clearInterval(sampler))
    const got = probe.count - arrived
    arrived = probe.count
    const seconds = Math.max(probe.last - sent, 1) / 1000
    const after = usage(pid)
    console.log(
      `flood ${i}: ${got} of ${EVENTS} in the page, ${Math.round(got / seconds)} events/s ` +
        `(first in the page after ${probe.first - sent} ms), ` +
        `page busy at most ${probe.worst.toFixed(0)} ms, CPU native ${(after.nativeCpu - before.nativeCpu).toFixed(2)} s ` +
        `web ${(after.webCpu - before.webCpu).toFixed(2)} s, ` +
        `native RSS ${after.native.toFixed(1)} MiB (peak ${peak.native.toFixed(1)}), ` +
        `tree RSS ${after.tree.toFixed(1)} MiB (peak ${peak.tree.toFixed(1)})`,
    )
  }
  await new Promise((r) => setTimeout(r, 2000))
  const last = usage(pid)
  console.log(`after: native RSS ${last.native.toFixed(1)} MiB (${(last.native - first.native).toFixed(1)} MiB more), ` +
    `process tree RSS ${last.tree.toFixed(1)} MiB`)
} catch (error) {
  console.error(String(error?.stack ?? error))
  console.error(harness.logTails())
  process.exitCode = 1
} finally {
  await harness.stop()
}
