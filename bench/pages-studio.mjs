// The Studio page with a large list of chat models, driven with the real
// pointer and keyboard (xdotool) in the real program. Part "studio" of
// bench/pages. For each size of the list (1,000 and 10,000 models, or
// BENCH_STUDIO_SIZES), in a program of its own, four steps, each timed in the
// page by the longest gap between two animation frames:
//
//   page   a click on Studio in the rail until the Model select shows the
//          chosen model;
//   list   a click on the Model select until an item of its list has focus;
//   keys   arrow keys, Page Down/Up, End, Home and the first letters of a
//          model's name, 80 ms apart;
//   wheel  the mouse wheel over the open list, 60 notches down and 30 up.
//
// Each figure has the load average beside it (other builds and benchmarks may
// share the machine). BENCH_STUDIO_ROUNDS repeats the whole (1).
import { execFile } from 'node:child_process'
import os from 'node:os'
import { promisify } from 'node:util'
import { waitFor } from '../tests/e2e/webdriver.mjs'

const run = promisify(execFile)
const SIZES = (process.env.BENCH_STUDIO_SIZES ?? '1000,10000').split(',').map(Number)
const ROUNDS = Number(process.env.BENCH_STUDIO_ROUNDS ?? 1)
const GOAL_MS = 100
// Frames keep coming after a step's end condition: a page may still be drawing.
const TAIL_MS = 1000
const KEY_DELAY_MS = 80
const NOTCHES_DOWN = 60
const NOTCHES_UP = 30
const TRIGGER = '.chat-panel .y-select__trigger'

const load = () => os.loadavg().map((n) => n.toFixed(2)).join(' ')
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// ---- the models -------------------------------------------------------------

const FAMILIES = [
  ['llama', 'llama', ['3.1', '3.2', '3.3']],
  ['qwen', 'qwen2', ['2.5', '3']],
  ['mistral', 'llama', ['0.3', 'nemo']],
  ['gemma', 'gemma2', ['2', '3']],
  ['phi', 'phi3', ['3.5', '4']],
  ['deepseek-r1', 'qwen2', ['distill']],
  ['granite', 'granite', ['3.1', '3.3']],
  ['smollm', 'llama', ['2']],
]
const PARAMS = [0.5, 1.5, 3, 7, 8, 14, 32, 70]
const VARIANTS = ['instruct', 'chat', 'coder', 'base', 'math', 'vision']
const QUANTS = [['Q4_K_M', 4.8], ['Q5_K_M', 5.7], ['Q8_0', 8.5], ['F16', 16], ['Q3_K_S', 3.5], ['Q6_K', 6.6]]
const CONTEXTS = [2048, 4096, 8192, 32768, 131072]
const LICENSES = ['llama3.1', 'apache-2.0', 'mit', 'gemma']

/** A small seeded generator, so that every run lists the same models. */
function random(seed) {
  let state = seed >>> 0
  return () => {
    state = (state + 0x6d2b79f5) >>> 0
    let t = state
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

/** The `studio.models` reply with `n` chat models of varied families, sizes and quantizations. */
export function studioModels(n) {
  const next = random(n)
  const pick = (list) => list[Math.floor(next() * list.length)]
  const hex = (length) => Array.from({ length }, () => Math.floor(next() * 16).toString(16)).join('')
  const chat = Array.from({ length: n }, (_, i) => {
    const [family, architecture, versions] = pick(FAMILIES)
    const params = pick(PARAMS)
    const variant = pick(VARIANTS)
    const [quantization, bits] = pick(QUANTS)
    const trained = next() < 0.1
    // Names repeat across a large list; the index keeps each one distinct.
    const name = `${family}${pick(versions)}-${params}b-${variant}${trained ? `-tuned-${i}` : `:${quantization.toLowerCase()}-${i}`}`
    return {
      name,
      digest: `sha256:${hex(64)}`,
      quantization,
      context_len: pick(CONTEXTS),
      size_bytes: Math.round(params * 1e9 * (bits / 8) * (0.95 + next() * 0.1)),
      vision: variant === 'vision',
      trained,
      locally_imported: next() < 0.05,
      license: pick(LICENSES),
      family,
      architecture,
    }
  })
  return {
    chat,
    pictures: [{ name: 'tiny-painter', license: 'mit', ready_for_owner: true, complete: true, size_bytes: 1_000_000, license_terms: { commercial_use: true } }],
    decision: [{ name: 'router-small', digest: `sha256:${hex(64)}`, size_bytes: 400_000_000, configured: true, head: 'wuvo' }],
    defaults: { chat: chat[Math.floor(n / 3)].name },
  }
}

// ---- in the page ------------------------------------------------------------

// Records the longest gap between frames from `start` until `stop`, and
// counts the key presses and wheel notches that reached the page; read by
// polling, since a blocked page outlasts a WebDriver call.
const PROBE_START = `
  const probe = (window.__studioProbe = { worst: 0, frames: 0, keys: 0, wheels: 0, running: true, last: null, worstAfter: null })
  const count = (event) => {
    if (event.type === 'wheel') probe.wheels++
    else probe.keys++
    probe.last = event.type === 'wheel' ? 'a wheel notch' : event.key
  }
  probe.stop = () => {
    removeEventListener('keydown', count, true)
    removeEventListener('wheel', count, true)
  }
  addEventListener('keydown', count, true)
  addEventListener('wheel', count, true)
  let last = performance.now()
  const frame = (now) => {
    if (!probe.running) return
    if (now - last > probe.worst) {
      probe.worst = now - last
      probe.worstAfter = probe.last
    }
    probe.frames++
    last = now
    requestAnimationFrame(frame)
  }
  requestAnimationFrame(frame)`
const PROBE_STOP = `
  const probe = window.__studioProbe
  probe.running = false
  probe.stop()
  return { worst: probe.worst, frames: probe.frames, worstAfter: probe.worstAfter }`

const SHOWN = `
  const trigger = document.querySelector(arguments[0])
  const value = trigger?.querySelector('.y-select__value')?.textContent.trim() ?? ''
  return !!trigger && !trigger.disabled && trigger.dataset.placeholder === undefined && value.length > 0`
const FOCUSED_OPTION = `
  const active = document.activeElement
  return active?.getAttribute('role') === 'option' ? active.textContent.trim() : null`

// ---- the steps --------------------------------------------------------------

async function mainWindow() {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^kestrune$'])
  return stdout.trim().split('\n')[0]
}

/** Runs `act`, waits for `done` (polled through `whenAnswered`), then a tail of frames; the longest gap and the time taken. */
async function timed(session, whenAnswered, what, act, done) {
  await whenAnswered(() => session.execute(PROBE_START), 'the page to take the probe')
  const started = Date.now()
  await act()
  const result = await waitFor(
    async () => {
      try {
        return (await done()) ?? undefined
      } catch {
        return undefined // too busy to answer yet
      }
    },
    { timeout: 180_000, interval: 100, what },
  )
  const took = Date.now() - started
  await sleep(TAIL_MS)
  const probe = await whenAnswered(() => session.execute(PROBE_STOP), 'the probe')
  return { ...probe, took, result, load: load() }
}

async function center(session, selector) {
  return session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect()
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`,
    selector,
  )
}

async function steps({ session, fake, openPage, whenAnswered }, n) {
  const models = studioModels(n)
  await fake.command(`answer studio.models ${JSON.stringify(models)}`)
  await fake.command(`answer studio.engine ${JSON.stringify({ installed: true, state: 'idle', slots: {}, queued_runs: 0 })}`)
  await fake.command('answer studio.runs []')
  await openPage(session, 'Settings')
  await sleep(500)
  const window = await mainWindow()
  const figures = {}

  figures.page = await timed(
    session, whenAnswered, 'the Studio page with its models',
    () => session.execute(`setTimeout(() => [...document.querySelectorAll('.y-sidebar__item')].find((b) => b.textContent.trim() === 'Studio').click(), 0)`),
    async () => (await session.execute(SHOWN, TRIGGER)) || undefined,
  )
  await sleep(500)

  const trigger = await center(session, TRIGGER)
  figures.list = await timed(
    session, whenAnswered, 'the open list',
    () => run('xdotool', ['mousemove', '--window', window, String(trigger.x), String(trigger.y), 'click', '1']),
    () => session.execute(FOCUSED_OPTION),
  )

  // The first letters of a model's name half way down the list.
  const letters = [...models.chat[Math.floor(n / 2)].name.slice(0, 4)].map((c) => (c === '.' ? 'period' : c === '-' ? 'minus' : c))
  const keys = [
    ...Array(15).fill('Down'), ...Array(5).fill('Next'), 'End', ...Array(10).fill('Up'), ...Array(5).fill('Prior'), 'Home',
    ...Array(5).fill('Next'), ...Array(5).fill('Down'), ...letters,
  ]
  figures.keys = await timed(
    session, whenAnswered, 'the keys handled',
    () => run('xdotool', ['key', '--delay', String(KEY_DELAY_MS), ...keys]),
    async () => ((await session.execute('return window.__studioProbe.keys')) >= keys.length ? session.execute(FOCUSED_OPTION) : undefined),
  )

  const list = await center(session, '[role="listbox"]')
  figures.wheel = await timed(
    session, whenAnswered, 'the wheel handled',
    async () => {
      await run('xdotool', ['mousemove', '--window', window, String(list.x), String(list.y)])
      await run('xdotool', ['click', '--repeat', String(NOTCHES_DOWN), '--delay', '30', '5'])
      await run('xdotool', ['click', '--repeat', String(NOTCHES_UP), '--delay', '30', '4'])
    },
    async () => ((await session.execute('return window.__studioProbe.wheels')) >= NOTCHES_DOWN + NOTCHES_UP || undefined),
  )
  const options = await session.execute(`return document.querySelectorAll('[role="option"]').length`)
  await run('xdotool', ['key', 'Escape'])
  return { figures, options }
}

/** Runs the part; `tools` are bench/pages' own: a fresh program per size, a click on the rail, a WebDriver call retried while the page is busy. */
export async function studioPart({ withProgram, openPage, whenAnswered }) {
  console.log(`\nstudio: ${SIZES.join(' and ')} chat models; the longest gap between frames while opening the page and the Model list,`)
  console.log(`moving through the list by keys (${KEY_DELAY_MS} ms apart) and by the mouse wheel`)
  console.log(`goal: every gap < ${GOAL_MS} ms`)
  for (let round = 1; round <= ROUNDS; round++) {
    for (const n of SIZES) {
      await withProgram(async ({ session, fake }) => {
        const { figures, options } = await steps({ session, fake, openPage, whenAnswered }, n)
        for (const [step, f] of Object.entries(figures)) {
          console.log(
            `  ${String(n).padStart(6)} models, ${step.padEnd(5)}: longest frame gap ${Math.round(f.worst)} ms ` +
              `(goal < ${GOAL_MS}: ${f.worst < GOAL_MS ? 'met' : 'NOT MET'})` +
              (f.worstAfter ? ` after ${f.worstAfter}` : '') +
              `, ${f.frames} frames, done after ${f.took} ms` +
              (f.result && typeof f.result === 'string' ? `, focus on "${f.result.slice(0, 48)}"` : '') +
              `; load average ${f.load}`,
          )
        }
        console.log(`  ${String(n).padStart(6)} models: ${options} option elements in the open list`)
      })
    }
  }
}
