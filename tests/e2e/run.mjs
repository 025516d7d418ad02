// Whole-program tests: the real program in its real web engine, driven by
// WebKit's WebDriver against the fake service. Run through
// tests/program/e2e.sh (which provides the display); argument: the build
// directory. Prints one line per test and ends with "N passed, N failed".
//
// The tests share one program run and run in order: the first one starts the
// fake service, which the later ones need. A failure prints the tails of the
// program's, the driver's and the fake service's logs; KESTRUNE_E2E_KEEP=1
// keeps the whole run directory (its path is in the failure report).
import { readFileSync } from 'node:fs'
import { readdir } from 'node:fs/promises'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { Harness } from './harness.mjs'
import { waitFor } from './webdriver.mjs'
import { APPROVAL, INDEX, check, equal, toolkitNoise, waitForFrame } from './suites/common.mjs'

const TEST_TIMEOUT_MS = 120_000

// A first connection attempt happens at start-up; with the randomised back-off
// the next one can be up to ten seconds away.
const CONNECT_TIMEOUT_MS = 40_000

const coreTests = [
  {
    name: 'start: the main window shows the index page, disconnected until the service starts',
    async run({ session, fake, harness }) {
      await session.switchToPage(INDEX)
      equal(await session.title(), 'kestrune', 'main window title')

      // No socket yet: the page hears the bridge give up on it.
      const down = await waitForFrame(session, (f) => f.bridgeState === 'disconnected', 'the disconnected state')
      check(down.stripText.includes('Service not running'), `strip without the service: ${down.stripText}`)
      equal(down.railItems, 12, 'pages in the rail')
      equal(down.killSwitchEnabled, false, 'kill switch button without the service')

      await fake.command('listen')
      await fake.command(`wait-connection 1 ${CONNECT_TIMEOUT_MS}`)
      // Connected, then the page asks for the service's status through its
      // command and shows what the fake service answered.
      const up = await waitForFrame(
        session,
        (f) => f.bridgeState === 'connected' && f.stripText.includes('fake.kelmar.test'),
        "the connected state with the service's status",
      )
      check(!up.stripText.includes('Service not running'), `strip with the service: ${up.stripText}`)
      equal(up.killSwitchEnabled, true, 'kill switch button with the service')
      await fake.command('wait-request status 1 30000')
      // The bridge identified itself with the pairing secret, as a real front end does.
      await fake.command('wait-request front_end.identify 1 30000')
      // Start-up, disconnected and then connected, left no toolkit warning
      // and nothing in a page's console above a plain message (such as a
      // ResizeObserver loop, or a start-up module that failed to load).
      const noise = toolkitNoise(readFileSync(harness.logs.program, 'utf8'))
      equal(noise, [], 'toolkit and page console warnings at start-up')
    },
  },
  {
    name: 'approval: a request pushed by the service brings up the approval window, whose page gets it',
    async run({ session, fake }) {
      await session.switchToPage(APPROVAL)
      equal(await session.execute('return document.visibilityState'), 'hidden', 'approval window before the request')
      // Records what the page's event interface delivers to this window.
      await session.executeAsync(`
        const done = arguments[arguments.length - 1]
        window.__e2eApprovals = []
        window.__KESTRUNE__.listen('kestrune://approval-request', (p) => window.__e2eApprovals.push(p))
          .then(() => done(true), (e) => done(String(e)))`)

      const request = {
        event: 'approval.request',
        invocation_id: 'e2e-invocation-1',
        capability: 'fs.read',
        description: 'Read the project notes',
        risk: 'read_sensitive',
        params_summary: '~/notes.txt',
        allow_remember: true,
        attribution: { origin: 'agent', actor_name: 'Helper', surface: 'chat', stated_reason: 'to answer a question' },
      }
      await fake.send(request)

      await waitFor(async () => (await session.execute('return document.visibilityState')) === 'visible', {
        what: 'the approval window to be shown',
      })
      const delivered = await waitFor(
        async () => {
          const list = await session.execute('return window.__e2eApprovals')
          return list.length ? list : undefined
        },
        { what: "the approval request in the approval window's page" },
      )
      equal(delivered.length, 1, 'approval requests delivered')
      const { event: _tag, ...form } = request
      equal(delivered[0], form, 'the request as the page got it')
      // The native side keeps it for a page that asks later.
      const pending = await session.executeAsync(`
        const done = arguments[arguments.length - 1]
        window.__KESTRUNE__.invoke('list_pending_approvals').then(done, (e) => done({ failed: String(e) }))`)
      equal(pending, [form], 'pending approvals listed for the approval window')
    },
  },
  {
    name: 'link: a kestrune:// link given to a second launch navigates the main window',
    async run({ session, harness }) {
      await session.switchToPage(INDEX)
      const before = await waitForFrame(session, () => true, "the main window's frame")
      check(before.page !== 'settings', `the main window shows settings already`)

      const second = await harness.launchAgain(['kestrune://settings/diagnostics'])
      equal(second.code, 0, 'exit code of the second launch')
      // The page's view arrives as its own chunk.
      const after = await waitForFrame(session, (f) => f.page === 'settings' && f.heading !== null, 'the settings page')
      equal(after.heading, 'Settings', 'stage heading')
      check(/Settings/.test(after.railCurrent ?? ''), `rail marks the current page: ${after.railCurrent}`)
    },
  },
  {
    name: 'content-security policy: inline script, inline handlers and eval do not run',
    async run({ session }) {
      await session.switchToPage(INDEX)
      await session.execute(`
        window.__e2eViolations = []
        document.addEventListener('securitypolicyviolation', (e) => window.__e2eViolations.push(e.effectiveDirective))
        window.__e2eDirect = true
        const script = document.createElement('script')
        script.textContent = 'window.__e2eInline = true'
        document.head.appendChild(script)
        const image = document.createElement('img')
        image.setAttribute('onerror', 'window.__e2eHandler = true')
        image.src = 'data:image/png;base64,AA=='
        document.body.appendChild(image)`)
      // Settled once both were refused, or once either ran.
      const settled = await waitFor(
        () =>
          session.execute(`
            const ran = window.__e2eInline === true || window.__e2eHandler === true
            return ran || window.__e2eViolations.length >= 2 ? window.__e2eViolations : null`),
        { what: 'the inline script and handler to be refused or to run' },
      )
      const outcome = await session.execute(`
        let evaluated
        try { evaluated = eval('"eval ran"') } catch (e) { evaluated = e.name }
        return {
          direct: window.__e2eDirect === true,
          inline: window.__e2eInline === true,
          handler: window.__e2eHandler === true,
          evaluated,
        }`)
      // The page's globals are visible to this check: a script that ran would show.
      equal(outcome, { direct: true, inline: false, handler: false, evaluated: 'EvalError' }, 'what ran')
      check(settled.every((d) => d.startsWith('script-src')), `violated directives: ${settled.join(', ')}`)
    },
  },
  {
    name: 'automation: the flag without the runner\'s variable is refused before anything starts',
    async run({ harness }) {
      const refused = await harness.launchAgain(['--automation'], { env: { WEBKIT_INSPECTOR_SERVER: '127.0.0.1:1' } })
      equal(refused.code, 2, 'exit code of a launch with the flag but without the variable')
      check(refused.output.includes('KESTRUNE_AUTOMATION'), `its message: ${refused.output.trim()}`)
    },
  },
]

// Each feature's tests live in suites/<area>.mjs and export `tests` (same
// shape as above) and may use the helpers exported from suites/common.mjs.
// They run after the core tests, in file-name order, in the same program run.
const suiteDir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'suites')
const suiteFiles = (await readdir(suiteDir).catch(() => [])).filter((f) => f.endsWith('.mjs') && f !== 'common.mjs').sort()
const only = process.env.KESTRUNE_E2E_ONLY // a suite file name without .mjs: run the core tests and that suite alone
const tests = [...coreTests]
for (const file of suiteFiles) {
  if (only && file !== `${only}.mjs`) continue
  const suite = await import(path.join(suiteDir, file))
  tests.push(...suite.tests.map((t) => ({ ...t, name: `${file.replace(/\.mjs$/, '')}: ${t.name}` })))
}

function withTimeout(promise, ms, what) {
  let timer
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms)
  })
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer))
}

async function main() {
  const build = path.resolve(process.argv[2] ?? 'build')
  const harness = new Harness(build)
  let passed = 0
  let failed = 0
  const stopNow = (signal) => {
    harness.killNow()
    console.log(`e2e: stopped by ${signal}`)
    console.log(`${passed} passed, ${tests.length - passed} failed`)
    process.exit(1)
  }
  process.on('SIGTERM', stopNow)
  process.on('SIGINT', stopNow)
  process.on('exit', () => harness.killNow())

  const started = Date.now()
  try {
    const session = await withTimeout(harness.start(), 120_000, 'starting the program and the driver')
    for (const test of tests) {
      const t0 = Date.now()
      try {
        await withTimeout(test.run({ session, fake: harness.fake, harness }), TEST_TIMEOUT_MS, test.name)
        passed += 1
        console.log(`ok - ${test.name} (${Date.now() - t0} ms)`)
      } catch (error) {
        failed += 1
        console.log(`not ok - ${test.name}: ${error.message}`)
      }
    }
  } catch (error) {
    failed = tests.length - passed
    console.log(`not ok - setting up: ${error.message}`)
  }
  if (failed > 0) console.log(harness.logTails())
  await harness.stop({ keepFiles: process.env.KESTRUNE_E2E_KEEP === '1' })
  console.log(`e2e: ${((Date.now() - started) / 1000).toFixed(1)} s`)
  console.log(`${passed} passed, ${failed} failed`)
  process.exit(failed > 0 ? 1 : 0)
}

await main()
