// What the program costs when nothing happens, and while the user is away.
// The program is started as from a desktop (no automation, no inspector)
// against a simulated busy service (pages-events-world.mjs), and its CPU is
// read from /proc: the program itself and its web processes. Three parts of
// bench/pages:
//
//   rest    each of the twelve pages of the main window, and then the
//           approval window with each kind of request, held at rest: the
//           world streams until a download is in flight, a job of the
//           network runs and a training job trains, then sends nothing more
//           and answers every load with what it would say then. Prints the
//           CPU seconds per second of the program and its web processes
//           together, and flags any over 0.02.
//   closed  the main window closed (the program in the tray) under a steady
//           stream, after each chosen page was shown: the web processes' CPU
//           seconds per second (goal 0.03).
//   busy    each chosen page shown under the same stream: the web processes'
//           CPU seconds per second (goal for Lending 0.10).
//
// The stream of `closed` and `busy` is the world's at BENCH_QUIET_SCALE (0.15)
// restricted to BENCH_QUIET_ONLY (serve.state, net.state, invocation.finished
// and studio.token: about 15 events a second). Settings:
//   BENCH_QUIET_PAGES    link words of the pages (rest: all twelve; closed and
//                        busy: donation,settings,status)
//   BENCH_QUIET_SECONDS  seconds each figure is measured over (20)
//   BENCH_QUIET_WARM_S   seconds of streaming before each page's figure (15)
//   BENCH_QUIET_SCALE, BENCH_QUIET_ONLY  the stream of closed and busy
//   BENCH_QUIET_REQUESTS rest: which request kinds the approval window is held
//                        with (approval,sign_in,host_action,keeper)
import { execFile } from 'node:child_process'
import os from 'node:os'
import path from 'node:path'
import { promisify } from 'node:util'
import { worldAnswers } from './pages-events.mjs'
import { ServiceWorld } from './pages-events-world.mjs'
import { cpuSecondsOf } from './processes.mjs'
import { waitFor } from '../tests/e2e/webdriver.mjs'

const run = promisify(execFile)

const PAGES = [
  ['status', 'This computer'], ['machines', 'Machines'], ['secrets', 'Secrets'], ['studio', 'Studio'],
  ['training', 'Training'], ['library', 'Library'], ['permissions', 'Permissions'], ['plugins', 'Plug-ins'],
  ['donation', 'Lending'], ['network', 'Network'], ['activity', 'Activity'], ['settings', 'Settings'],
]
const REST_GOAL = 0.02
const CLOSED_GOAL = 0.03
const BUSY_GOALS = { donation: 0.1 }
const SECONDS = Number(process.env.BENCH_QUIET_SECONDS ?? 20)
const WARM_SECONDS = Number(process.env.BENCH_QUIET_WARM_S ?? 15)
const STREAM_SCALE = Number(process.env.BENCH_QUIET_SCALE ?? 0.15)
const STREAM_ONLY = (process.env.BENCH_QUIET_ONLY ?? 'serve.state,net.state,invocation.finished,studio.token').split(',')
const REQUEST_KINDS = (process.env.BENCH_QUIET_REQUESTS ?? 'approval,sign_in,host_action,keeper').split(',')
// Long enough for the loads that the last events asked for to be answered and drawn.
const SETTLE_SECONDS = 6
// How long the world may run on looking for a moment with a download, a job and a training.
const BUSY_MOMENT_LIMIT_S = 60
const TICK_MS = 100
const REQUEST_KIND_EVENTS = /^(approval|host_action|keeper|sign_in)\./

const sleep = (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms)))
const load = () => os.loadavg().map((n) => n.toFixed(2)).join(' ')

/** The program's own CPU seconds and its web processes' so far. */
function cpu(harness, webProcesses) {
  const web = webProcesses(harness.program.pid)
  return { program: cpuSecondsOf(harness.program.pid), web: web.reduce((sum, pid) => sum + cpuSecondsOf(pid), 0), processes: web.length }
}

/** CPU seconds a second of the program and its web processes while `during` runs. */
async function measure(harness, webProcesses, during) {
  const before = cpu(harness, webProcesses)
  const startedAt = Date.now()
  await during()
  const after = cpu(harness, webProcesses)
  const seconds = (Date.now() - startedAt) / 1000
  return { program: (after.program - before.program) / seconds, web: (after.web - before.web) / seconds, processes: after.processes }
}

/**
 * The program against the world: the fake service answering every load with
 * the world's replies as they stand, and a stream that steps the world.
 */
async function withWorld(build, tools, scale, work) {
  const { Harness, connected, webProcesses } = tools
  const harness = new Harness(build)
  try {
    await harness.startDesktop()
    await connected(harness.fake)
    const world = new ServiceWorld(1, { scale })
    const answer = worldAnswers(world, harness.fake)
    await answer()
    await waitFor(async () => (webProcesses(harness.program.pid).length ? true : undefined), { timeout: 30_000, what: 'the web process' })
    const link = async (word) => {
      const { code, output } = await harness.launchAgain(word ? [`kestrune://${word}`] : [])
      if (code !== 0) throw new Error(`the launch with ${word ?? 'no link'} ended with ${code}: ${output}`)
    }
    /** Steps the world for `seconds` (or until `until` holds), sending the events that `keep` lets through. */
    const stream = async (seconds, keep, until = () => false) => {
      const startedAt = Date.now()
      let tick = startedAt
      let lastReplies = 0
      while (Date.now() - startedAt < seconds * 1000 && !until()) {
        const events = world.step(TICK_MS).filter(keep)
        if (events.length) await harness.fake.command(`send-lines ${JSON.stringify(events)}`).catch(() => {})
        if (Date.now() - lastReplies >= 1000) {
          lastReplies = Date.now()
          await answer()
        }
        tick += TICK_MS
        await sleep(tick - Date.now())
      }
      await answer()
    }
    await sleep(10_000) // the window drawn, its first page loaded
    await work({ harness, world, link, stream, answer, cpu: (during) => measure(harness, webProcesses, during) })
  } catch (error) {
    console.error(String(error?.stack ?? error))
    console.error(harness.logTails())
    process.exitCode = 1
  } finally {
    await harness.stop()
  }
}

const chosenPages = (fallback) => {
  const only = process.env.BENCH_QUIET_PAGES?.split(',') ?? fallback
  return PAGES.filter(([word]) => !only || only.includes(word))
}

/**
 * What the world is doing now that a page at rest would show; on Studio, a
 * moment between chats too, so that it rests on chats that streamed.
 */
function busyMoment(world, word) {
  return {
    download: world.models.pull !== null,
    job: world.net.running.length > 0,
    training: world.active?.job?.state === 'training',
    ...(word === 'studio' ? { 'chats ended': [...world.runs.values()].every((run) => run.ended !== undefined) } : {}),
  }
}

async function restPart(build, tools) {
  const pages = chosenPages(null)
  console.log(
    `\nrest: each page, then the approval window with each kind of request, held with no events for ${SECONDS} s ` +
      `after ${WARM_SECONDS} s of the world's events (requests left out) and until a download, a job and a training run; ` +
      'the program started as from a desktop',
  )
  console.log(`goal: at most ${REST_GOAL} CPU seconds a second for the program and its web processes together`)
  const noRequests = (event) => !REQUEST_KIND_EVENTS.test(event.event)
  const rows = []
  await withWorld(build, tools, 1, async ({ world, link, stream, cpu }) => {
    for (const [word] of pages) {
      await link(word)
      await stream(2, noRequests)
    }
    for (const [word, label] of pages) {
      await link(word)
      await stream(WARM_SECONDS, noRequests)
      await stream(BUSY_MOMENT_LIMIT_S, noRequests, () => Object.values(busyMoment(world, word)).every(Boolean))
      const moment = busyMoment(world, word)
      await sleep(SETTLE_SECONDS * 1000)
      const figure = await cpu(() => sleep(SECONDS * 1000))
      rows.push({ label, ...figure, moment })
      console.log(`  ${label}: ${(figure.program + figure.web).toFixed(3)} (program ${figure.program.toFixed(3)}, web ${figure.web.toFixed(3)}); load ${load()}`)
    }
  })
  // The approval window, shown by each kind of request in turn, the main window on This computer.
  await withWorld(build, tools, 1, async ({ harness, world, link, cpu }) => {
    await link('status')
    await sleep(SETTLE_SECONDS * 1000)
    const requests = heldRequests(world)
    for (const kind of REQUEST_KINDS) {
      const { request, resolved } = requests[kind]
      await harness.fake.command(`send-lines ${JSON.stringify([request])}`)
      await sleep(SETTLE_SECONDS * 1000)
      const figure = await cpu(() => sleep(SECONDS * 1000))
      rows.push({ label: `approval window: ${kind.replace('_', '-')}`, ...figure })
      console.log(`  approval window, one ${kind} waiting: ${(figure.program + figure.web).toFixed(3)}; load ${load()}`)
      await harness.fake.command(`send-lines ${JSON.stringify([resolved])}`)
      await sleep(2000)
    }
  })
  console.log(`\n  ${'at rest'.padEnd(30)} ${'total'.padStart(7)} ${'program'.padStart(8)} ${'web'.padStart(7)}  shown`)
  for (const r of rows) {
    const flag = r.program + r.web > REST_GOAL ? `  over ${REST_GOAL}` : ''
    const shown = r.moment ? Object.entries(r.moment).map(([what, on]) => (on ? what : `no ${what}`)).join(', ') : ''
    console.log(
      `  ${r.label.padEnd(30)} ${(r.program + r.web).toFixed(3).padStart(7)} ${r.program.toFixed(3).padStart(8)} ${r.web.toFixed(3).padStart(7)}  ${shown}${flag}`,
    )
  }
  console.log(`  load average (1, 5, 15 min) at the end: ${load()}`)
}

/** One request of each kind with five minutes to answer, and the event that resolves it. */
function heldRequests(world) {
  const now = Date.now()
  const attribution = { origin: 'agent', actor_name: 'Orla', surface: 'chat', stated_reason: 'tidy the downloads folder' }
  return {
    approval: {
      request: {
        event: 'approval.request', invocation_id: 'inv-rest-1', capability: 'fs.write', description: 'Move files in Downloads',
        risk: 'mutate', params_summary: '~/Downloads → ~/Downloads/old', attribution, allow_remember: true, prompt_timeout_seconds: 300,
      },
      resolved: { event: 'approval.resolved', invocation_id: 'inv-rest-1' },
    },
    sign_in: {
      request: {
        event: 'sign_in.request', sign_in_id: 'si-rest-1', choices: [17, 42, 63], browser: 'Firefox 128 on Linux',
        ip_address: '203.0.113.7', signing_in_to: 'app.example.org', requested_at_unix_ms: now,
        expires_at_unix_ms: now + 300_000, expires_in_ms: 300_000,
      },
      resolved: { event: 'sign_in.resolved', sign_in_id: 'si-rest-1', outcome: 'denied' },
    },
    host_action: {
      request: {
        event: 'host_action.request', request_id: 'ha-rest-1', action: 'free_model_space',
        note: 'Your Kelmar wants room for a model.', requested_at_unix_ms: now, prompt_timeout_seconds: 300,
      },
      resolved: { event: 'host_action.resolved', request_id: 'ha-rest-1', outcome: 'declined' },
    },
    keeper: {
      request: {
        event: 'keeper.request', id: 'kp-rest-1', title: 'Let git sign with your key?', body: 'git on build-box asks to sign: 212 bytes.',
        reassurance: 'The key stays on this computer; only the answer goes back.', show_label: 'Show what it sends',
        preview: 'tree 0000\n\nRelease 2.4.1', stop_label: 'Stop asking about git', program_name: 'git', machine_label: 'build-box',
        machine_persona: 'you', key: world.keeper.keys[0]?.name ?? 'signing', op: 'sign', bytes: 212, timeout_seconds: 300,
      },
      resolved: { event: 'keeper.resolved', id: 'kp-rest-1', answer: 'decline' },
    },
  }
}

const inStream = (event) => STREAM_ONLY.includes(event.event)

function printStream() {
  console.log(`  the stream: the world at scale ${STREAM_SCALE}, only ${STREAM_ONLY.join(', ')}`)
}

async function closedPart(build, tools) {
  const pages = chosenPages(['donation', 'settings', 'status'])
  console.log(`\nclosed: the main window closed for ${SECONDS} s under a steady stream, after each page was shown for ${WARM_SECONDS} s`)
  printStream()
  console.log(`goal: the web processes at most ${CLOSED_GOAL} CPU seconds a second`)
  const rows = []
  await withWorld(build, tools, STREAM_SCALE, async ({ harness, link, stream, cpu }) => {
    const probe = path.join(harness.build, 'tests/x_probe')
    for (const [word, label] of pages) {
      await link(word)
      const shown = await cpu(() => stream(WARM_SECONDS, inStream))
      await run(probe, ['close', 'kestrune'])
      await stream(2, inStream)
      const closed = await cpu(() => stream(SECONDS, inStream))
      rows.push({ label, shown, closed })
      console.log(`  ${label}: shown ${shown.web.toFixed(3)}, closed ${closed.web.toFixed(3)} (program ${closed.program.toFixed(3)}); load ${load()}`)
    }
  })
  console.log(`\n  ${'last page shown'.padEnd(16)} ${'web, shown'.padStart(11)} ${'web, closed'.padStart(12)} ${'program, closed'.padStart(16)}`)
  for (const r of rows) {
    const flag = r.closed.web > CLOSED_GOAL ? `  over ${CLOSED_GOAL}` : ''
    console.log(`  ${r.label.padEnd(16)} ${r.shown.web.toFixed(3).padStart(11)} ${r.closed.web.toFixed(3).padStart(12)} ${r.closed.program.toFixed(3).padStart(16)}${flag}`)
  }
  console.log(`  load average (1, 5, 15 min) at the end: ${load()}`)
}

async function busyPart(build, tools) {
  const pages = chosenPages(['donation', 'settings', 'status'])
  console.log(`\nbusy: each page shown for ${SECONDS} s under a steady stream, after ${WARM_SECONDS} s of it`)
  printStream()
  const rows = []
  await withWorld(build, tools, STREAM_SCALE, async ({ link, stream, cpu }) => {
    for (const [word, label] of pages) {
      await link(word)
      await stream(WARM_SECONDS, inStream)
      const figure = await cpu(() => stream(SECONDS, inStream))
      rows.push({ word, label, ...figure })
      console.log(`  ${label}: web ${figure.web.toFixed(3)}, program ${figure.program.toFixed(3)}; load ${load()}`)
    }
  })
  console.log(`\n  ${'page'.padEnd(16)} ${'web'.padStart(7)} ${'program'.padStart(8)}`)
  for (const r of rows) {
    const goal = BUSY_GOALS[r.word]
    const flag = goal !== undefined && r.web > goal ? `  over ${goal}` : ''
    console.log(`  ${r.label.padEnd(16)} ${r.web.toFixed(3).padStart(7)} ${r.program.toFixed(3).padStart(8)}${flag}`)
  }
  console.log(`  load average (1, 5, 15 min) at the end: ${load()}`)
}

/** Runs the parts of `parts` this module holds; `tools` are bench/pages' own. */
export async function quietParts(parts, build, tools) {
  if (parts.includes('rest')) await restPart(build, tools)
  if (parts.includes('closed')) await closedPart(build, tools)
  if (parts.includes('busy')) await busyPart(build, tools)
}
