// Floods events through the fake service into the real program's pages and
// prints events per second into the main page, the longest the page's main
// thread was busy during each flood, and memory before and after. Run through
// bench/event-flood, which provides the display.
import fs from 'node:fs'
import path from 'node:path'
import { Harness } from '../tests/e2e/harness.mjs'
import { waitFor } from '../tests/e2e/webdriver.mjs'

const build = path.resolve(process.argv[2] ?? 'build')
const EVENTS = Number(process.argv[3] ?? 10_000)
const FLOODS = Number(process.argv[4] ?? 6)
const LINE = JSON.stringify({ event: 'session.state', state: 'connected' })

function usage(pid) {
  const rssOf = (p) => {
    try {
      const line = fs.readFileSync(`/proc/${p}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'))
      return line ? Number(line.split(/\s+/)[1]) / 1024 : 0
    } catch {
      return 0
    }
  }
  const children = new Map()
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (!children.has(ppid)) children.set(ppid, [])
      children.get(ppid).push(Number(entry))
    } catch {
      // Gone meanwhile.
    }
  }
  const cpuOf = (p) => {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      return (Number(fields[11]) + Number(fields[12])) / 100
    } catch {
      return 0
    }
  }
  let tree = 0
  let otherCpu = 0
  const todo = [pid]
  while (todo.length) {
    const p = todo.pop()
    tree += rssOf(p)
    if (p !== pid) otherCpu += cpuOf(p)
    todo.push(...(children.get(p) ?? []))
  }
  return { native: rssOf(pid), tree, nativeCpu: cpuOf(pid), webCpu: otherCpu }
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
    window.__KESTRUNE__.listen('kestrune://session-state', () => {
      if (probe.count++ === 0 || probe.first === 0) probe.first = Date.now()
      probe.last = Date.now()
    }).then(() => done(true), (e) => done(String(e)))`)
  await new Promise((r) => setTimeout(r, 1000))

  const pid = harness.program.pid
  console.log(`${FLOODS} floods of ${EVENTS} session-state events into the main page (and the approval page)`)
  const first = usage(pid)
  console.log(`before: native RSS ${first.native.toFixed(1)} MiB, process tree RSS ${first.tree.toFixed(1)} MiB`)
  for (let i = 1; i <= FLOODS; i++) {
    const target = EVENTS * i
    await session.execute('window.__flood.worst = 0; window.__flood.first = 0')
    const before = usage(pid)
    const sent = Date.now()
    await fake.command(`send-many ${EVENTS} ${LINE}`)
    const probe = await waitFor(
      async () => {
        const p = await session.execute('return window.__flood')
        return p.count >= target ? p : undefined
      },
      { timeout: 120_000, interval: 20, what: `${target} events in the page` },
    )
    const seconds = (probe.last - sent) / 1000
    const after = usage(pid)
    console.log(
      `flood ${i}: ${Math.round(EVENTS / seconds)} events/s (first in the page after ${probe.first - sent} ms), ` +
        `page busy at most ${probe.worst.toFixed(0)} ms, CPU native ${(after.nativeCpu - before.nativeCpu).toFixed(2)} s ` +
        `web ${(after.webCpu - before.webCpu).toFixed(2)} s, ` +
        `native RSS ${after.native.toFixed(1)} MiB, tree RSS ${after.tree.toFixed(1)} MiB`,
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
