// The Lending page in the real program: a download's bar follows the
// service's progress events, Pause sends exactly the one setting, the hosting
// card's storage meter follows the serve-state events, its sliders are drawn
// as the kit draws them, with no inline custom property, and a closed window
// draws none of the events until it shows again.
import { execFile } from 'node:child_process'
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { promisify } from 'node:util'
import { INDEX, check, equal, requestLines, waitFor, waitForFrame, withoutId } from './common.mjs'

const run = promisify(execFile)

const DIGEST = 'sha256e2edownload'
const GIB = 1_073_741_824

const NET = {
  config: { enabled: true, paused: false, cpu_cores: 0, memory_bytes: 0, max_concurrent: 2, gpu_allowed: false, pause_on_battery: true },
  power: { on_battery: false, pause_on_battery: true, auto_paused: false },
  detected: { cpu_cores: 8, memory_bytes: 16 * GIB, gpu: null },
  offer: { enabled: true, paused: false, cpu_cores: 8, memory_bytes: 16 * GIB, max_concurrent: 2 },
  recent_runs: [],
  running_attempts: 0,
  kill_switch_engaged: false,
  cache_bytes: 0,
}

const MODELS = {
  config: { disk_budget_bytes: 50_000_000_000, auto_evict: true },
  resident: [],
  resident_bytes: 0,
  in_flight: [{ digest: DIGEST, name: 'tiny-e2e', have_bytes: 100_000_000, total_bytes: 1_000_000_000 }],
  recent: [],
  kill_switch_engaged: false,
  session_seen: true,
  model_key_count: 1,
}

const progressOf = (session) =>
  session.execute(
    `const bar = document.querySelector('[data-testid="models-download-' + arguments[0] + '"] [role="progressbar"]')
     return bar ? bar.getAttribute('aria-valuenow') : null`,
    DIGEST,
  )

const waitForProgress = (session, value, what) =>
  waitFor(async () => ((await progressOf(session)) === value ? value : undefined), { what })

async function openLending({ session, fake, harness }) {
  await session.switchToPage(INDEX)
  await fake.command(`answer net.get ${JSON.stringify(NET)}`)
  await fake.command(`answer net.set ${JSON.stringify({ ...NET, config: { ...NET.config, paused: true } })}`)
  await fake.command(`answer serve.get ${JSON.stringify({ config: { enabled: false }, services: [] })}`)
  await fake.command(`answer models.list ${JSON.stringify(MODELS)}`)
  await fake.command(`answer models.available ${JSON.stringify({ refs: [], next_page_token: '' })}`)
  await fake.command(`answer pool.get ${JSON.stringify({ config: { enabled: false } })}`)
  equal((await harness.launchAgain(['kestrune://donation'])).code, 0, 'exit code of the link launch')
  await waitForFrame(session, (f) => f.page === 'donation' && f.heading === 'Lending', 'the Lending page')
}

const MB = 1_000_000
const serveState = (used) => ({
  config: { enabled: true, paused: false, max_concurrent_requests: 4, max_services: 8, kv_quota_bytes: 400 * MB, pause_on_battery: true, disabled_services: [] },
  power: { on_battery: false, pause_on_battery: true, auto_paused: false },
  kill_switch_engaged: false,
  channel: 'open',
  in_flight: 0,
  kv_bytes_used: used,
  services: [],
})
const serveEvent = (used) => ({
  event: 'serve.state', enabled: true, paused: false, max_concurrent_requests: 4, max_services: 8, kv_quota_bytes: 400 * MB,
  pause_on_battery: true, on_battery: false, auto_paused: false, kill_switch_engaged: false, channel: 'open', in_flight: 1, kv_bytes_used: used,
})
// The hosting card's storage meter: its fill's width, its value, and any inline custom property in it.
const STORAGE_METER = `(() => {
  const track = [...document.querySelectorAll('[role="meter"]')].find((m) => m.getAttribute('aria-label') === 'Storage used')
  if (!track) return null
  const custom = [track, ...track.querySelectorAll('*')].flatMap((e) => [...e.style].filter((name) => name.startsWith('--')))
  return { width: track.querySelector('.y-meter__fill')?.style.width ?? null, now: track.getAttribute('aria-valuenow'), custom }
})()`
const storageMeter = (session) => session.execute(`return ${STORAGE_METER}`)
const waitForMeter = (session, width, what) =>
  waitFor(async () => {
    const m = await storageMeter(session)
    return m?.width === width ? m : undefined
  }, { what })

export const tests = [
  {
    name: "a download's bar moves with the service's pull_progress events",
    async run(context) {
      const { session, fake } = context
      await openLending(context)
      await waitForProgress(session, '10', 'the download at 10%')

      await fake.send({
        event: 'model.state',
        reason: 'pull_progress',
        in_flight: [{ digest: DIGEST, name: 'tiny-e2e', have_bytes: 600_000_000, total_bytes: 1_000_000_000 }],
      })
      await waitForProgress(session, '60', 'the download at 60% after the event')

      // A total the service does not know yet keeps the one the page has.
      await fake.send({
        event: 'model.state',
        reason: 'pull_progress',
        in_flight: [{ digest: DIGEST, name: 'tiny-e2e', have_bytes: 900_000_000, total_bytes: 0 }],
      })
      await waitForProgress(session, '90', 'the download at 90% with the known total')
    },
  },
  {
    name: 'Pause on the compute card sends exactly the pause setting',
    async run({ session, fake }) {
      const clicked = await session.execute(`
        const button = document.querySelector('[data-testid="compute-pause"]')
        if (!button) return false
        button.click()
        return true`)
      equal(clicked, true, 'the Pause button was there')
      await fake.command('wait-request net.set 1 30000')
      const lines = await requestLines(fake, 'net.set')
      equal(lines.map(withoutId), ['{"id":"ID","op":"net.set","paused":true}'], 'the net.set request line')
      // The reply is the new state: the button now offers to resume.
      await waitFor(
        async () => (await session.execute(`return document.querySelector('[data-testid="compute-pause"]')?.textContent.trim()`)) === 'Resume' || undefined,
        { what: 'the button to read Resume' },
      )
    },
  },
  {
    name: "the hosting card's storage meter follows the serve-state events, drawn with no inline custom property",
    async run({ session, fake }) {
      // The reload each event asks for agrees with the event, as the service's would.
      await fake.command(`answer serve.get ${JSON.stringify(serveState(100 * MB))}`)
      await fake.send(serveEvent(100 * MB))
      equal((await waitForMeter(session, '25%', 'the meter at a quarter')).custom, [], 'inline custom properties on the meter')
      for (const [used, width] of [[300 * MB, '75%'], [40 * MB, '10%']]) {
        await fake.command(`answer serve.get ${JSON.stringify(serveState(used))}`)
        await fake.send(serveEvent(used))
        const shown = await waitForMeter(session, width, `the meter at ${width}`)
        equal(shown.now, String(used), 'the meter\'s value')
        equal(shown.custom, [], 'inline custom properties on the meter')
      }
    },
  },
  {
    name: "the hosting card's sliders carry no inline custom property, each thumb centred on its value",
    async run({ session }) {
      // The card the last test left: hosting on, with its sliders.
      const sliders = await waitFor(async () => {
        const found = await session.execute(`
          const panel = document.querySelector('[data-testid="hosting-panel"]')
          return [...(panel?.querySelectorAll('.y-slider') ?? [])].map((slider) => {
            const thumb = slider.querySelector('[role="slider"]')
            const custom = [slider, ...slider.querySelectorAll('*')].flatMap((e) => [...e.style].filter((name) => name.startsWith('--')))
            return { label: thumb.getAttribute('aria-label'), custom, shift: new DOMMatrix(getComputedStyle(thumb).transform).m41, width: thumb.offsetWidth }
          })`)
        return found.length ? found : undefined
      }, { what: "the hosting card's sliders" })
      for (const { label, custom, shift, width } of sliders) {
        equal(custom, [], `inline custom properties on the slider ${label}`)
        // A thumb is drawn back by half its width, so that its middle stands on the value.
        equal(shift, -width / 2, `the thumb's shift of the slider ${label}`)
      }
    },
  },
  {
    name: 'a closed main window redraws nothing for the events it hears, and its first frame when shown again has the current figure',
    async run({ session, fake, harness }) {
      await waitForMeter(session, '10%', 'the meter at 10% before the window closes')
      await run(path.join(harness.build, 'tests/x_probe'), ['close', 'kestrune'])
      await waitFor(async () => (await session.execute('return document.visibilityState')) === 'hidden' || undefined, {
        what: 'the main window to close',
      })

      // Two events with their reloads: once the second reload is asked for, the first one's reply is in.
      await fake.command(`answer serve.get ${JSON.stringify(serveState(200 * MB))}`)
      for (const _ of [1, 2]) {
        const asked = (await requestLines(fake, 'serve.get')).length
        await fake.send(serveEvent(200 * MB))
        await fake.command(`wait-request serve.get ${asked + 1} 30000`)
      }
      equal((await storageMeter(session)).width, '10%', 'the meter, not redrawn while the window is closed')

      // Events that come one by one reach the closed window's page a few at a
      // time, in a page call at most every half second.
      await session.executeAsync(`
        const done = arguments[arguments.length - 1]
        const seen = (window.__e2eHidden = { states: 0, calls: 0, open: false })
        window.__KESTRUNE__.listen('kestrune://session-state', () => {
          seen.states++
          // The handlers of one page call run in one task, its microtasks after them all.
          if (!seen.open) {
            seen.open = true
            seen.calls++
            queueMicrotask(() => (seen.open = false))
          }
        }).then(() => done(true), (e) => done(String(e)))`)
      const started = Date.now()
      for (const _ of Array(20)) {
        await fake.send({ event: 'session.state', state: 'connected' })
        await sleep(25)
      }
      const sending = Date.now() - started
      const hidden = await waitFor(async () => {
        const now = await session.execute('return window.__e2eHidden')
        return now.states === 20 ? now : undefined
      }, { what: 'the 20 events in the closed window\'s page' })
      check(hidden.calls <= Math.ceil(sending / 500) + 2, `${hidden.calls} page calls for 20 events over ${sending} ms`)

      // What the page draws in the first frame after it shows.
      await session.execute(`
        document.addEventListener('visibilitychange', () => requestAnimationFrame(() => (window.__e2eFirstFrame = ${STORAGE_METER})), { once: true })`)
      equal((await harness.launchAgain([])).code, 0, 'exit code of the second launch')
      const first = await waitFor(async () => (await session.execute('return window.__e2eFirstFrame ?? null')) ?? undefined, {
        what: 'the first frame of the window shown again',
      })
      equal(first.width, '50%', 'the meter in the first frame after the window shows again')
      equal(first.now, String(200 * MB), "the meter's value in that frame")
    },
  },
]
