// How the main window's pages hold up with a busy service, in the real program
// against the fake service. Run through bench/pages, which provides the
// display. Three parts, each printing its figures with the goal beside them:
//
//   lists     each list page with 100, 1,000 and 10,000 items: the time from
//             the click on the rail to the first row drawn, and the longest
//             gap between two frames while it loads;
//   approval  bursts of distinct approval requests: the approval window's
//             count once the burst is in, and how long after the burst it got
//             there (its longest frame gap too);
//   soak      mixed events at about 1,000 a second while the page changes
//             every 5 seconds: the web process's growth per 10,000 events,
//             over the run and over its second half, and the JavaScript
//             heap's (read through WebKit's HTTP inspector, in a program of
//             its own); then the same on one page after a full collection
//             at each of its visits, and once the run has settled;
//   churn     (only when asked for) two pages in turn every half second with
//             no events, for the soak's time: the engine allocator and the
//             JavaScript heap after a full collection, per page change.
//             BENCH_CHURN_PAGES=Activity,Permissions picks the pages.
//   links-soak, links-churn (only when asked for) the soak's and the churn's
//             page changes made by kestrune:// links (see pages-links.mjs).
//   activity  (only when asked for) invocation.finished events at 20 a second
//             with the Activity page's records loaded: the web processes' CPU
//             (see pages-activity.mjs).
//   page-events (only when asked for) each of the twelve pages in turn under
//             every event the pages hear, with changing figures: the web
//             processes' memory and CPU by page (see pages-events.mjs).
//   studio    (only when asked for) the Studio page with 1,000 and 10,000 chat
//             models: its longest frame gaps (see pages-studio.mjs).
//   rest, closed, busy (only when asked for) every page and the approval
//             window at rest, the main window closed under a steady stream,
//             and pages shown under it: CPU of the program and its web
//             processes (see pages-quiet.mjs).
//
// BENCH_PAGES=Activity,Plug-ins limits the list part to those pages; each
// page gets a program of its own, and a size that does not settle within
// 180 s skips the larger ones.
import fs from 'node:fs'
import path from 'node:path'
import { Harness } from '../tests/e2e/harness.mjs'
import { Inspector } from './inspector.mjs'
import { linkParts } from './pages-links.mjs'
import { activityPart } from './pages-activity.mjs'
import { pageEventsPart } from './pages-events.mjs'
import { studioPart } from './pages-studio.mjs'
import { quietParts } from './pages-quiet.mjs'
import { anonymousByKind, childrenByParent, rssOf } from './processes.mjs'
import { waitFor } from '../tests/e2e/webdriver.mjs'

const build = path.resolve(process.argv[2] ?? 'build')
const PARTS = (process.argv[3] ?? 'lists,approval,soak').split(',')
const SOAK_SECONDS = Number(process.argv[4] ?? 600)
// How long the soak leaves the program without events before its last sample.
const SETTLE_SECONDS = 20
const BURSTS = (process.argv[5] ?? '5000,5000,5000').split(',').map(Number)
const SIZES = [100, 1_000, 10_000]
// The program's bound on each list of pending requests.
const PENDING_LIMIT = 1000

// ---- the web process --------------------------------------------------------

/** The web processes under the program (WebKit starts them as its children's children). */
function webProcesses(root) {
  const children = childrenByParent()
  const found = []
  const todo = [...(children.get(root) ?? [])]
  while (todo.length) {
    const pid = todo.pop()
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess')) found.push(pid)
    } catch {
      // Gone meanwhile.
    }
    todo.push(...(children.get(pid) ?? []))
  }
  return found
}

const webRss = (pids) => pids.reduce((sum, pid) => sum + rssOf(pid), 0)
const anonymousTotal = (byKind) => Object.values(byKind).reduce((sum, mib) => sum + mib, 0)
/** The web processes' anonymous memory by kind, summed. */
function webAnonymous(pids) {
  const totals = {}
  for (const pid of pids) for (const [kind, mib] of Object.entries(anonymousByKind(pid))) totals[kind] = (totals[kind] ?? 0) + mib
  return totals
}
const mib = (n) => `${n.toFixed(1)} MiB`
const ms = (n) => `${Math.round(n)} ms`
const verdict = (ok) => (ok ? 'met' : 'NOT MET')

// ---- the list pages ---------------------------------------------------------

const GIB = 1_073_741_824
const RISKS = ['read_benign', 'read_sensitive', 'mutate', 'irreversible', 'execute']

const LIST_PAGES = [
  {
    label: 'Permissions',
    rows: '.grant-row',
    answers: (n) => ({
      'capabilities.list': {
        capabilities: Array.from({ length: n }, (_, i) => ({
          name: `${i % 3 === 0 ? 'fs' : 'bench'}.cap${String(i).padStart(5, '0')}`,
          description: `Capability number ${i}, for the bench`,
          risk: RISKS[i % RISKS.length],
          enabled: true,
          safe_retry: i % 7 !== 0,
        })),
      },
      'grants.list': {
        grants: Array.from({ length: Math.floor(n / 4) }, (_, i) => ({
          capability: `bench.cap${String(i * 4 + 1).padStart(5, '0')}`, mode: 'ask', paths: null, updated_at_unix: 1_700_000_000,
        })),
      },
    }),
  },
  {
    label: 'Activity',
    rows: '.wyx-frame__stage tbody tr',
    // The newest `n` records up to `top`; a record's fields follow from its
    // seq, so a record keeps them as newer ones push it down the list.
    answers: (n, top = n) => ({
      'audit.recent': {
        records: Array.from({ length: n }, (_, i) => {
          const seq = top - i
          return {
            seq,
            recorded_at_unix: 1_700_000_000 + seq,
            capability: `bench.cap${seq % 300}`,
            prompted_user: seq % 2 === 0,
            outcome: ['ok', 'denied', 'failed', 'timed_out'][seq % 4],
            reason_code: seq % 4 === 0 ? '' : 'no_grant',
          }
        }),
      },
    }),
  },
  {
    label: 'Plug-ins',
    rows: '.plugin-row',
    answers: (n) => ({
      'plugins.list': {
        plugins: Array.from({ length: n }, (_, i) => ({
          id: `plug${String(i).padStart(5, '0')}`,
          display_name: `Plug-in ${i}`,
          description: 'A plug-in for the bench.',
          state: i % 2 ? 'active' : 'disabled',
          capabilities: [`plugin.plug${i}.read`, `plugin.plug${i}.write`],
        })),
      },
    }),
  },
  {
    label: 'Machines',
    rows: '.machines__row',
    answers: (n) => ({
      'machines.list': {
        machines: Array.from({ length: n }, (_, i) => ({
          service_id: `svc-${i}`, label: `machine ${i}`, state: ['resident', 'parked', 'stopped'][i % 3], desktop: i % 5 !== 0,
          runs_as_kind: i % 2 ? 'agent' : 'user', runs_as: `agent${i}@host`,
        })),
        others: 2,
      },
    }),
  },
  {
    label: 'Training',
    rows: '.training__jobs > li',
    answers: (n) => ({
      'train.list': {
        jobs: Array.from({ length: n }, (_, i) => ({
          id: `job-${i}`, name: `tuned-${i}`, kind: 'finetune', state: ['done', 'stopped', 'failed'][i % 3],
          created_at_ms: 1_700_000_000_000 + i, base: { hf_repo: 'base/model' }, dataset: { path: '/tmp/d.jsonl', rows: 10 },
          hyper: { epochs: 3 }, progress: { step: 10, total_steps: 10 },
        })),
      },
      'train.bases': { bases: [] },
      'studio.models': { chat: [], pictures: [], decision: [], defaults: {} },
    }),
  },
]

/**
 * Clicks a rail item and, in the page, times the first row and the frames
 * until it settles. Returns at once; the figures land in `window.__pageProbe`,
 * read by polling, since a page that blocks outlasts a WebDriver call.
 */
const OPEN_AND_TIME = `
  const [label, rows] = arguments
  const probe = (window.__pageProbe = { done: false, content: null, worst: 0, count: 0 })
  const item = [...document.querySelectorAll('.y-sidebar__item')].find((b) => b.textContent.trim() === label)
  setTimeout(() => {
    const start = performance.now()
    let last = start
    const frame = (now) => {
      probe.worst = Math.max(probe.worst, now - last)
      last = now
      if (probe.content === null && document.querySelector(rows)) {
        probe.content = now - start
        probe.count = document.querySelectorAll(rows).length
      }
      // Frames go on for a while after the first row: a page may keep drawing.
      if ((probe.content !== null && now - start > probe.content + 1000) || now - start > 120000) {
        probe.done = true
        return
      }
      requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
    item.click()
  }, 0)
`

/** A WebDriver call, retried while the page is too busy to answer it. */
async function whenAnswered(call, what) {
  return waitFor(
    async () => {
      try {
        return { value: await call() }
      } catch {
        return undefined
      }
    },
    { timeout: 180_000, interval: 100, what },
  ).then((answer) => answer.value)
}

async function timePage(session, label, rows) {
  await whenAnswered(() => session.execute(OPEN_AND_TIME, label, rows), `the ${label} page to answer`)
  return waitFor(
    async () => {
      try {
        const probe = await session.execute('return window.__pageProbe')
        return probe.done ? probe : undefined
      } catch {
        return undefined // the page is too busy to answer yet
      }
    },
    { timeout: 180_000, interval: 100, what: `the ${label} page drawn` },
  )
}

async function openPage(session, label) {
  await whenAnswered(
    () =>
      session.execute(
        `[...document.querySelectorAll('.y-sidebar__item')].find((b) => b.textContent.trim() === arguments[0]).click()`,
        label,
      ),
    `a click on ${label}`,
  )
}

// The page shown between two measurements: it reads none of the lists.
const NEUTRAL_PAGE = 'Settings'

async function lists() {
  console.log('\nlist pages: time from the click to the first row, longest gap between frames while loading')
  console.log('goals: longest gap at 1,000 items <= 100 ms; time at 10,000 items <= 12 x the time at 1,000')
  const only = process.env.BENCH_PAGES?.split(',')
  for (const page of LIST_PAGES.filter((p) => !only || only.includes(p.label))) {
    // A program of its own for each page: one that stays blocked costs only its own figures.
    await withProgram(async ({ session, fake }) => {
      const figures = {}
      for (const n of SIZES) {
        for (const [op, result] of Object.entries(page.answers(n))) await fake.command(`answer ${op} ${JSON.stringify(result)}`)
        await openPage(session, NEUTRAL_PAGE)
        await new Promise((r) => setTimeout(r, 500))
        figures[n] = await timePage(session, page.label, page.rows).catch(() => null)
        const f = figures[n]
        if (f === null) {
          console.log(`  ${page.label.padEnd(12)} ${String(n).padStart(6)} items: not drawn and settled within 180 s; larger lists skipped`)
          break
        }
        console.log(
          `  ${page.label.padEnd(12)} ${String(n).padStart(6)} items: ` +
            (f.content === null ? 'no row drawn within 120 s' : `first row after ${ms(f.content)} (${f.count} rows drawn)`) +
            `, longest frame gap ${ms(f.worst)}`,
        )
      }
      const small = figures[1_000]
      const large = figures[10_000]
      if (small?.content != null) {
        const ratio = large?.content != null ? large.content / Math.max(small.content, 1) : null
        console.log(
          `  ${page.label.padEnd(12)} gap at 1,000: ${ms(small.worst)} (goal <= 100 ms: ${verdict(small.worst <= 100)}); ` +
            `10,000 / 1,000: ${ratio === null ? 'no figure at 10,000' : `${ratio.toFixed(1)}x`} (goal <= 12x: ${verdict(ratio !== null && ratio <= 12)})`,
        )
      }
    })
  }
}

// ---- approval bursts --------------------------------------------------------

const APPROVAL_LINE = (burst) =>
  JSON.stringify({
    event: 'approval.request',
    invocation_id: `bench-${burst}-{n}`,
    capability: 'notes.write',
    description: 'Save a summary to your notes',
    risk: 'mutate',
    params_summary: 'notes/summary.md',
    allow_remember: true,
    prompt_timeout_seconds: 600,
    attribution: { origin: 'agent', actor_name: 'Helper', surface: 'chat', stated_reason: 'to keep a summary' },
  })

async function approval({ session, fake }) {
  console.log('\napproval bursts: distinct approval requests, the approval window\'s count and when it got there')
  console.log(`goals: never more than the program keeps (${PENDING_LIMIT}); settled within 1 s of a burst`)
  await session.switchToPage('approval.html')
  // Counts the requests that reach the page, and the first frame drawn after the last of them.
  await session.executeAsync(`
    const done = arguments[arguments.length - 1]
    const probe = (window.__bench = { worst: 0, arrived: 0, drawnAt: 0, pending: false })
    let last = performance.now()
    const frame = (now) => {
      probe.worst = Math.max(probe.worst, now - last)
      last = now
      if (probe.pending) {
        probe.pending = false
        probe.drawnAt = Date.now()
      }
      requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
    window.__KESTRUNE__.listen('kestrune://approval-request', () => {
      probe.arrived++
      probe.lastAt = Date.now()
      probe.pending = true
    }).then(() => done(true), (e) => done(String(e)))`)
  let sent = 0
  for (const [i, size] of BURSTS.entries()) {
    sent += size
    const expected = Math.min(sent, PENDING_LIMIT)
    await session.execute('window.__bench.worst = 0')
    const started = Date.now()
    await fake.command(`send-numbered ${size} ${APPROVAL_LINE(i)}`)
    const sentAt = Date.now()
    let counted = null
    // Settled: every request of the burst is in the page, a frame has been drawn
    // after the last one, and the count is the program's.
    const settled = await waitFor(
      async () => {
        const probe = await session.execute(
          `const text = document.querySelector('[data-testid="waiting"]')?.textContent ?? ''
           return { ...window.__bench, text }`,
        )
        counted = Number(/of (\d+) waiting/.exec(probe.text)?.[1] ?? 0)
        return probe.arrived >= sent && !probe.pending && probe.drawnAt > 0 && counted === expected ? probe.drawnAt : undefined
      },
      { timeout: 300_000, interval: 20, what: `the count ${expected}` },
    ).catch(() => null)
    const { worst, lastAt } = await session.execute('return window.__bench')
    const after = settled === null ? null : settled - sentAt
    console.log(
      `  burst ${i + 1} of ${size}: the window says "1 of ${counted} waiting" (program keeps ${expected}; ` +
        `goal: ${verdict(counted !== null && counted <= PENDING_LIMIT)}), ` +
        (after === null ? 'never settled' : `settled ${ms(after)} after the burst was sent (goal <= 1 s: ${verdict(after <= 1000)})`) +
        `, sending took ${ms(sentAt - started)}, the last request reached the page ${ms(lastAt - sentAt)} after it, ` +
        `longest frame gap ${ms(worst)}`,
    )
  }
}

// ---- soak -------------------------------------------------------------------

const MIXED = [
  { event: 'session.state', state: 'connected' },
  { event: 'invocation.finished', invocation_id: 'soak', capability: 'fs.read', outcome: 'ok', prompted_user: false },
  {
    event: 'net.state', enabled: true, paused: false, cpu_cores: 0, memory_bytes: 0, max_concurrent: 2, gpu_allowed: false,
    pause_on_battery: true, on_battery: false, auto_paused: false, kill_switch_engaged: false, running_attempts: 1,
  },
  { event: 'model.state', reason: 'pull_progress', in_flight: [] },
]
const ROTATION = ['This computer', 'Activity', 'Permissions', 'Plug-ins', 'Lending', 'Network', 'Machines', 'Library', 'Training', 'Settings']

/** Least-squares slope of `y` over `x`; null with fewer than two distinct x. */
function slope(points) {
  if (points.length < 2) return null
  const mx = points.reduce((s, [x]) => s + x, 0) / points.length
  const my = points.reduce((s, [, y]) => s + y, 0) / points.length
  const sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0)
  return sxx === 0 ? null : points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0) / sxx
}

// The soak runs the program under WebKit's HTTP inspector instead of a
// WebDriver session: only the inspector reads WebKit's account of the web
// process's memory, whose JavaScript heap tells what the pages keep from what
// the process itself grows by (its allocator, compiled code, caches).
async function soak() {
  console.log(`\nsoak: about 1,000 mixed events a second for ${SOAK_SECONDS} s, the page changed every 5 s`)
  console.log('goal: flat, under 0.1 MiB of web process growth per 10,000 events')
  await withInspectable(async ({ page, fake, harness }) => {
    const openPage = (label) =>
      page.evaluate(`[...document.querySelectorAll('.y-sidebar__item')].find((b) => b.textContent.trim() === ${JSON.stringify(label)})?.click()`)
    for (const list of LIST_PAGES) for (const [op, result] of Object.entries(list.answers(100))) await fake.command(`answer ${op} ${JSON.stringify(result)}`)
    const pids = webProcesses(harness.program.pid)
    // One round of every page first: what lives as long as the window is made then.
    for (const label of ROTATION) {
      await openPage(label)
      await new Promise((r) => setTimeout(r, 500))
    }
    const memoryStart = await page.memory()
    const anonymousStart = webAnonymous(pids)
    const start = webRss(pids)
    const samples = [[0, start]]
    // The same page each time, after a full collection: what a page shows and
    // what a collection would free do not move these samples.
    const homeLabel = ROTATION[ROTATION.length - 1]
    const home = [[0, memoryStart.javascript / 1_048_576, anonymousTotal(anonymousStart)]]
    const startedAt = Date.now()
    let events = 0
    let turn = 0
    let nextChange = Date.now() + 5000
    while (Date.now() - startedAt < SOAK_SECONDS * 1000) {
      const tick = Date.now()
      for (const line of MIXED) await fake.command(`send-many 25 ${JSON.stringify(line)}`)
      events += 25 * MIXED.length
      if (Date.now() >= nextChange) {
        const label = ROTATION[turn++ % ROTATION.length]
        await openPage(label)
        nextChange += 5000
        samples.push([events, webRss(pids)])
        if (label === homeLabel) home.push([events, (await page.memory()).javascript / 1_048_576, anonymousTotal(webAnonymous(pids))])
      }
      await new Promise((r) => setTimeout(r, Math.max(0, 100 - (Date.now() - tick))))
    }
    await new Promise((r) => setTimeout(r, 3000))
    const end = webRss(pids)
    samples.push([events, end])
    const memoryEnd = await page.memory()
    const anonymousEnd = webAnonymous(pids)

    const per10k = ((end - start) / events) * 10_000
    console.log(
      `  ${events} events, ${turn} page changes in ${((Date.now() - startedAt) / 1000).toFixed(0)} s: ` +
        `web process ${mib(start)} -> ${mib(end)}, ${per10k.toFixed(3)} MiB per 10,000 events (goal < 0.1: ${verdict(per10k < 0.1)})`,
    )
    // A process warms up (code compiled, caches filled) before it levels off:
    // the second half of the run shows whether it keeps growing.
    const later = slope(samples.filter(([n]) => n >= events / 2))
    console.log(
      `  second half of the run: ${later === null ? 'too short to tell' : `${(later * 10_000).toFixed(3)} MiB per 10,000 events`}` +
        `; samples every 5 s: ${samples.map(([, rss]) => rss.toFixed(0)).join(' ')} MiB`,
    )
    const kinds = Object.keys(memoryEnd).filter((kind) => memoryStart[kind] !== undefined)
    const change = (kind) => (memoryEnd[kind] - memoryStart[kind]) / 1_048_576
    const heapPer10k = (change('javascript') / events) * 10_000
    console.log(
      `  JavaScript heap after a full collection: ${mib(memoryStart.javascript / 1_048_576)} -> ${mib(memoryEnd.javascript / 1_048_576)}, ` +
        `${heapPer10k.toFixed(3)} MiB per 10,000 events (what the pages keep; goal < 0.1: ${verdict(heapPer10k < 0.1)})`,
    )
    const byMapping = Object.keys(anonymousEnd).filter((kind) => Math.abs(anonymousEnd[kind] - (anonymousStart[kind] ?? 0)) >= 0.05)
    console.log(
      `  anonymous memory by kind of mapping (after a full collection at both ends): ` +
        byMapping.map((kind) => `${kind} ${mib(anonymousStart[kind] ?? 0)} -> ${mib(anonymousEnd[kind])}`).join(', '),
    )
    console.log(`  WebKit's account of the change by kind: ${kinds.map((kind) => `${kind} ${change(kind) >= 0 ? '+' : ''}${change(kind).toFixed(1)}`).join(', ')} MiB`)
    const homeHeap = slope(home.filter(([n]) => n >= events / 2).map(([n, heap]) => [n, heap]))
    const homeAnonymous = slope(home.filter(([n]) => n >= events / 2).map(([n, , anonymous]) => [n, anonymous]))
    const per = (value) => (value === null ? 'too short to tell' : `${(value * 10_000).toFixed(3)} MiB per 10,000 events`)
    console.log(
      `  on ${homeLabel} after a full collection, every ${ROTATION.length} page changes: JavaScript heap ` +
        `${home.map(([, heap]) => heap.toFixed(1)).join(' ')} MiB, anonymous ${home.map(([, , anonymous]) => anonymous.toFixed(0)).join(' ')} MiB; ` +
        `second half: heap ${per(homeHeap)}, anonymous ${per(homeAnonymous)}`,
    )

    // Memory the engine frees lazily (its allocator hands pages back on a
    // timer, later on a busy machine) is not growth: once the events stop and
    // the start's page is back, what stays is what the run left.
    await openPage(homeLabel)
    await new Promise((r) => setTimeout(r, SETTLE_SECONDS * 1000))
    const memorySettled = await page.memory()
    await new Promise((r) => setTimeout(r, 3000))
    const anonymousSettled = webAnonymous(pids)
    const settled = webRss(pids)
    const settledPer10k = ((settled - start) / events) * 10_000
    console.log(
      `  ${SETTLE_SECONDS} s after the last event, on ${homeLabel} again, after a full collection: web process ${mib(start)} -> ${mib(settled)}, ` +
        `${settledPer10k.toFixed(3)} MiB per 10,000 events (goal < 0.1: ${verdict(settledPer10k < 0.1)}); JavaScript heap ` +
        `${mib(memoryStart.javascript / 1_048_576)} -> ${mib(memorySettled.javascript / 1_048_576)}; anonymous ` +
        `${mib(anonymousTotal(anonymousStart))} -> ${mib(anonymousTotal(anonymousSettled))}`,
    )
  })
}

// ---- page changes -----------------------------------------------------------

// Page changes alone, fast and without events, made by a timer in the page
// itself so that no inspector call runs per change: whether showing a page
// and leaving it leaves memory behind outside the JavaScript heap.
const CHURN_PAGES = (process.env.BENCH_CHURN_PAGES ?? 'Settings,This computer').split(',')
const CHURN_INTERVAL_MS = 500

async function churn() {
  console.log(`\npage changes: ${CHURN_PAGES.join(' and ')} in turn every ${CHURN_INTERVAL_MS} ms for ${SOAK_SECONDS} s, no events`)
  console.log('goal: flat, the engine allocator after a full collection on the same page not growing with the changes')
  await withInspectable(async ({ page, harness }) => {
    const pids = webProcesses(harness.program.pid)
    const sample = async (changes) => {
      const memory = await page.memory()
      const anonymous = webAnonymous(pids)
      return { changes, heap: memory.javascript / 1_048_576, engine: anonymous['engine allocator'] ?? 0, jit: anonymous['JIT code'] ?? 0 }
    }
    // The page's own controller: opens a page, and starts and stops the timer
    // that changes them; a stop always leaves the first page next to open.
    await page.evaluate(`(() => {
      const labels = ${JSON.stringify(CHURN_PAGES)}
      const open = (label) => [...document.querySelectorAll('.y-sidebar__item')].find((b) => b.textContent.trim() === label)?.click()
      const churn = (window.__churn = { changes: 0, timer: null, open })
      churn.start = () => {
        churn.timer = setInterval(() => open(labels[++churn.changes % labels.length]), ${CHURN_INTERVAL_MS})
      }
      churn.stop = () => {
        clearInterval(churn.timer)
        const done = churn.changes
        churn.changes += labels.length - (churn.changes % labels.length)
        open(labels[0])
        return done
      }
    })()`)
    // Settles on the first page after one visit of each, as the soak does.
    for (const label of CHURN_PAGES) {
      await page.evaluate(`window.__churn.open(${JSON.stringify(label)})`)
      await new Promise((r) => setTimeout(r, 500))
    }
    await page.evaluate(`window.__churn.open(${JSON.stringify(CHURN_PAGES[0])})`)
    await new Promise((r) => setTimeout(r, 1000))
    const samples = [await sample(0)]
    await page.evaluate('window.__churn.start()')
    const startedAt = Date.now()
    const round = CHURN_PAGES.length * 20 * CHURN_INTERVAL_MS
    while (Date.now() - startedAt < SOAK_SECONDS * 1000) {
      await new Promise((r) => setTimeout(r, round))
      // Sampled on the first page, with the timer stopped until the sample is taken.
      const changes = await page.evaluate('window.__churn.stop()')
      await new Promise((r) => setTimeout(r, 500))
      samples.push(await sample(changes))
      await page.evaluate('window.__churn.start()')
    }
    const last = samples[samples.length - 1]
    const perChange = (key, from = 0) => slope(samples.slice(from).map((s) => [s.changes, s[key]]))
    const kib = (value) => (value === null ? 'too short to tell' : `${(value * 1024).toFixed(1)} KiB per change`)
    // The first round also holds the engine's one-time warm-up (compiled code
    // for the pages, caches filling), so growth is told after it as well.
    const both = (key) => `${kib(perChange(key))}; after the first round ${kib(perChange(key, 1))}`
    console.log(`  ${last.changes} page changes in ${((Date.now() - startedAt) / 1000).toFixed(0)} s`)
    console.log(`  engine allocator after a full collection: ${samples.map((s) => s.engine.toFixed(1)).join(' ')} MiB, ${both('engine')}`)
    console.log(`  JavaScript heap after a full collection: ${samples.map((s) => s.heap.toFixed(1)).join(' ')} MiB, ${both('heap')}`)
    console.log(`  JIT code: ${samples.map((s) => s.jit.toFixed(1)).join(' ')} MiB`)
  })
}

// ---- run --------------------------------------------------------------------

/** Has the fake service take the program's connection and its first status request. */
async function connected(fake) {
  await fake.command('listen')
  await fake.command('wait-connection 1 20000')
  await fake.command('wait-request status 1 20000')
}

/**
 * Runs `work` against a fresh program under WebKit's HTTP inspector, connected
 * to the fake service, with the main page's inspector client; tears it down.
 */
async function withInspectable(work) {
  const harness = new Harness(build)
  let inspector = null
  try {
    const address = await harness.startInspectable()
    await connected(harness.fake)
    const page = (inspector = await Inspector.open(address, 'index.html'))
    await waitFor(async () => (await page.evaluate(`document.querySelectorAll('.y-sidebar__item').length`)) > 0 || undefined, {
      timeout: 20_000,
      what: 'the rail',
    })
    await work({ page, fake: harness.fake, harness })
  } catch (error) {
    console.error(String(error?.stack ?? error))
    console.error(harness.logTails())
    process.exitCode = 1
  } finally {
    inspector?.close()
    await harness.stop()
  }
}

/** Runs `work` against a fresh program connected to the fake service, and tears it down. */
async function withProgram(work) {
  const harness = new Harness(build)
  try {
    const session = await harness.start()
    const fake = harness.fake
    await connected(fake)
    await session.switchToPage('index.html')
    await waitFor(async () => (await session.execute(`return document.querySelectorAll('.y-sidebar__item').length`)) > 0 || undefined, {
      timeout: 20_000,
      what: 'the rail',
    })
    await work({ session, fake, harness })
  } catch (error) {
    console.error(String(error?.stack ?? error))
    console.error(harness.logTails())
    process.exitCode = 1
  } finally {
    await harness.stop()
  }
}

if (PARTS.includes('lists')) await lists()
if (PARTS.includes('approval')) {
  await withProgram(async (context) => {
    const pids = webProcesses(context.harness.program.pid)
    console.log(`\nweb processes ${pids.join(', ')}: ${mib(webRss(pids))} at the start`)
    await approval(context)
  })
}
if (PARTS.includes('soak')) await soak()
if (PARTS.includes('churn')) await churn()
await linkParts(PARTS, build, SOAK_SECONDS, { Harness, webProcesses, slope, mixed: MIXED, listPages: LIST_PAGES, connected })
if (PARTS.includes('activity')) {
  const activityAnswers = LIST_PAGES.find((p) => p.label === 'Activity').answers
  await activityPart({ withProgram, webProcesses, openPage, activityAnswers })
}
if (PARTS.includes('page-events')) await pageEventsPart(build, { Harness, webProcesses, slope, connected })
if (PARTS.includes('studio')) await studioPart({ withProgram, openPage, whenAnswered })
await quietParts(PARTS, build, { Harness, webProcesses, connected })
