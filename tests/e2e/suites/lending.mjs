// The Lending page in the real program: a download's bar follows the
// service's progress events, and Pause sends exactly the one setting.
import { INDEX, equal, requestLines, waitFor, waitForFrame, withoutId } from './common.mjs'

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
]
