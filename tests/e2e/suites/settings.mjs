// The Settings page and the enrolment form in the real program: the service
// controls run the (recording) service-control tool, the licence notices come
// from the program's own embedded assets, and a pairing link fills the
// enrolment form whose Connect reaches the service.
import fs from 'node:fs'
import path from 'node:path'
import { INDEX, check, equal, readFrame, requestLines, waitFor, waitForFrame, withoutId } from './common.mjs'

const UNIT = '.config/systemd/user/sh.tavlo.kestrune.service'
// What the fake service answers to "status" unless a test says otherwise.
const ENROLLED_STATUS = { session_state: 'connected', enrolled: true, kill_switch_engaged: false, hub_root_domain: 'fake.kelmar.test' }

/** The Settings section on screen: its status light, buttons and facts. */
const readSection = (session) =>
  session.execute(`
    const stage = document.querySelector('main[data-page="settings"]')
    const panel = stage?.querySelector('.y-tabs__content[data-state="active"]')
    if (!panel) return null
    return {
      light: panel.querySelector('[data-light]')?.textContent.trim() ?? null,
      buttons: [...panel.querySelectorAll('button[data-action]')].map((b) => b.dataset.action),
      notices: panel.querySelector('[data-notices]')?.textContent ?? null,
      // Not "error": the driver takes a result with that key for its own failure.
      failure: panel.querySelector('[data-line="error"]')?.textContent.trim() ?? null,
    }`)

const waitForSection = (session, accept, what, timeout) =>
  waitFor(
    async () => {
      const section = await readSection(session)
      return section && accept(section) ? section : undefined
    },
    { what, timeout },
  )

const click = (session, selector) =>
  session.execute(
    `const target = document.querySelector(arguments[0])
     if (!target) return false
     target.click()
     return true`,
    selector,
  )

/** A real click through the driver, which counts as the user's own gesture. */
async function userClick(session, selector) {
  const found = await session.call('POST', '/element', { using: 'css selector', value: selector })
  const id = Object.values(found)[0]
  await session.call('POST', `/element/${id}/click`, {})
}

/** The fake service stops listening and drops its connections; resolves with the frame once the bridge has lost it. */
async function stopService(session, fake) {
  await fake.command('stop')
  // The newest connection goes first: earlier pages may have left other connections (consoles) open.
  return waitFor(
    async () => {
      await fake.command('drop')
      const frame = await readFrame(session)
      return frame && frame.bridgeState !== 'connected' ? frame : undefined
    },
    { what: 'the bridge to lose the service', interval: 300 },
  )
}

const PAIR = {
  hub: 'Home.Kelmar.Example:8443',
  code: 'e2e-pairing-c0de-7a1f',
  name: 'e2e desk',
}

/** The enrolment form on the page a pairing link opened. */
const readEnrollForm = (session) =>
  session.execute(`
    const form = document.querySelector('main[data-page] form')
    if (!form) return null
    const field = (name) => form.querySelector('input[data-field="' + name + '"]')?.value ?? null
    const connect = form.querySelector('button[data-action="connect"]')
    return {
      page: document.querySelector('main[data-page]').dataset.page,
      hub: field('hub'),
      code: field('code'),
      name: field('name'),
      trustHost: form.querySelector('[data-trust-host]')?.textContent.trim() ?? null,
      connectEnabled: connect ? connect.getAttribute('aria-disabled') !== 'true' : null,
      done: document.querySelector('main[data-page] [data-line="done"]')?.textContent.trim() ?? null,
    }`)

export const tests = [
  {
    name: 'a pairing link opens the enrolment form filled in; Connect sends the exact enroll line and restarts the service',
    async run({ session, fake, harness }) {
      await session.switchToPage(INDEX)
      const service = path.join(path.dirname(harness.app), 'dazaduroz')
      fs.writeFileSync(service, '#!/bin/sh\nexit 0\n', { mode: 0o755 })
      try {
        // A service that is not enrolled yet; the page reads the status again when it reconnects.
        await fake.command(
          `answer status ${JSON.stringify({ session_state: 'not_enrolled', enrolled: false, kill_switch_engaged: false, ops: ['status', 'enroll', 'deenroll'] })}`,
        )
        await fake.command(`answer enroll ${JSON.stringify({ display_name: PAIR.name, hub_root_domain: 'home.kelmar.example', device_id: 'dev-e2e' })}`)
        await fake.command('drop')
        await waitForFrame(session, (f) => f.bridgeState === 'connected' && f.stripText.includes('Not enrolled'), 'the reconnected, not enrolled service', 20_000)

        const query = new URLSearchParams(PAIR).toString()
        equal((await harness.launchAgain([`kestrune://pair?${query}`])).code, 0, 'exit code of the pairing link launch')
        const filled = await waitFor(async () => (await readEnrollForm(session)) ?? undefined, { what: 'the enrolment form' })
        equal(
          { ...filled, done: undefined },
          { page: 'status', hub: PAIR.hub, code: PAIR.code, name: PAIR.name, trustHost: 'home.kelmar.example', connectEnabled: false, done: undefined },
          'the form a pairing link opened',
        )

        check(await click(session, 'main[data-page] form [role="checkbox"]'), 'trust box ticked')
        await waitFor(async () => (await readEnrollForm(session))?.connectEnabled === true, { what: 'Connect to be enabled' })
        const toolCallsBefore = harness.toolCalls('systemctl').length
        check(await click(session, 'main[data-page] form button[data-action="connect"]'), 'Connect clicked')

        const lines = await waitFor(async () => {
          const seen = await requestLines(fake, 'enroll')
          return seen.length ? seen : undefined
        }, { what: 'the enroll request' })
        equal(
          lines.map(withoutId),
          [`{"display_name":"${PAIR.name}","hub_root_domain":"home.kelmar.example","id":"ID","op":"enroll","pairing_code":"${PAIR.code}"}`],
          'enroll request lines',
        )
        const done = await waitFor(async () => (await readEnrollForm(session))?.done ?? undefined, { what: 'the enrolled line' })
        equal(done, `Enrolled as ${PAIR.name} on home.kelmar.example.`, 'the enrolled line')
        equal(harness.toolCalls('systemctl').slice(toolCallsBefore), [['--user', 'restart', 'sh.tavlo.kestrune.service']], 'service restarts')

        const log = fs.readFileSync(harness.logs.program, 'utf8')
        check(!log.includes(PAIR.code), 'the pairing code is in the program log')
      } finally {
        fs.rmSync(service, { force: true })
        await fake.command(`answer status ${JSON.stringify(ENROLLED_STATUS)}`)
      }
      // Later tests find the enrolled service they started with.
      await fake.command('drop')
      await waitForFrame(session, (f) => f.bridgeState === 'connected' && f.stripText.includes('fake.kelmar.test'), 'the enrolled service again', 20_000)
    },
  },
  {
    name: 'the Service tab, while shown, follows the service going away and coming back as the strip does',
    async run({ session, fake, harness }) {
      await session.switchToPage(INDEX)
      equal((await harness.launchAgain(['kestrune://settings/service'])).code, 0, 'exit code of the link launch')
      const running = await waitForSection(session, (s) => s.light === 'Running', 'the running service')
      equal(running.buttons, ['restart', 'stop'], 'actions of the running service')
      try {
        await stopService(session, fake)
        await waitForFrame(session, (f) => f.stripText.includes('Service not running'), 'the strip without the service')
        // No program is installed in this run: without the service, that is what the panel has to say.
        const gone = await waitForSection(session, (s) => s.light !== 'Running', 'the Service tab to stop saying "Running"')
        equal({ light: gone.light, buttons: gone.buttons }, { light: 'Binary missing', buttons: [] }, 'the Service tab without the service')
      } finally {
        await fake.command('listen')
      }
      await waitForFrame(session, (f) => f.bridgeState === 'connected' && f.stripText.includes('fake.kelmar.test'), 'the bridge back on the service', 20_000)
      const back = await waitForSection(session, (s) => s.light === 'Running', 'the Service tab to say "Running" again')
      equal(back.buttons, ['restart', 'stop'], 'actions of the service back')
    },
  },
  {
    name: "the Service tab's Start runs the service-control tool, and the service is shown running once it answers",
    async run({ session, fake, harness }) {
      await session.switchToPage(INDEX)
      const unit = path.join(harness.root, 'home', UNIT)
      fs.mkdirSync(path.dirname(unit), { recursive: true })
      fs.writeFileSync(unit, '[Service]\n')
      const service = path.join(path.dirname(harness.app), 'dazaduroz')
      fs.writeFileSync(service, '#!/bin/sh\nexit 0\n', { mode: 0o755 })
      try {
        await stopService(session, fake)

        equal((await harness.launchAgain(['kestrune://settings/service'])).code, 0, 'exit code of the link launch')
        await waitForSection(session, (s) => s.buttons.includes('start'), 'the stopped service with its Start button')
        const before = harness.toolCalls('systemctl').length
        check(await click(session, 'main[data-page="settings"] button[data-action="start"]'), 'Start button clicked')

        const calls = await waitFor(
          async () => {
            const all = harness.toolCalls('systemctl')
            return all.length > before ? all.slice(before) : undefined
          },
          { what: 'the service-control tool to run' },
        )
        equal(calls[0], ['--user', 'restart', 'sh.tavlo.kestrune.service'], 'service-control arguments')

        // The stand-in tool starts nothing: the service "comes up" here.
        await fake.command('listen')
        const running = await waitForSection(session, (s) => s.light === 'Running', 'the running service')
        equal(running.failure, null, 'error line after starting')
        equal(running.buttons, ['restart', 'stop', 'uninstall'], 'actions of a running service')
      } finally {
        fs.rmSync(unit, { force: true })
        fs.rmSync(service, { force: true })
        await fake.command('listen')
      }
      await waitForFrame(session, (f) => f.bridgeState === 'connected', 'the bridge back on the service', 20_000)
    },
  },
  {
    name: 'the Licenses tab shows the notices embedded in the program',
    async run({ session, harness }) {
      await session.switchToPage(INDEX)
      equal((await harness.launchAgain(['kestrune://settings/licenses'])).code, 0, 'exit code of the link launch')
      const section = await waitForSection(session, (s) => s.notices !== null || s.failure !== null, 'the notices')
      equal(section.failure, null, 'load failure')
      check(
        section.notices.startsWith('kestrune includes the following open-source packages.'),
        `notices text: ${section.notices.slice(0, 80)}`,
      )
      check(/\bvue \d/.test(section.notices), 'the notices name the page framework')
    },
  },
  {
    name: "the Diagnostics tab runs the service's checks and copies the report through the web view's clipboard",
    async run({ session, fake, harness }) {
      await session.switchToPage(INDEX)
      const report = {
        checks: [
          { id: 'socket', label: 'Control socket', status: 'ok', detail: 'listening' },
          { id: 'cert', label: 'Certificate', status: 'fail', detail: 'expired' },
        ],
        generated_at_unix: 1_760_000_000,
        daemon: { version: '0.5.15', os: 'linux' },
        session: { state: 'offline', parked: false },
      }
      await fake.command(`answer status ${JSON.stringify({ ...ENROLLED_STATUS, ops: ['status', 'diagnostics'] })}`)
      await fake.command(`answer diagnostics ${JSON.stringify(report)}`)
      try {
        equal((await harness.launchAgain(['kestrune://settings/diagnostics'])).code, 0, 'exit code of the link launch')
        await waitForSection(session, (s) => s.buttons.includes('run'), 'the Diagnostics tab')
        await userClick(session, 'main[data-page="settings"] button[data-action="run"]')
        const ran = await waitForSection(session, (s) => s.light === '1 problem', 'the report')
        equal(ran.buttons, ['run', 'reconnect', 'copy'], 'actions with a report')
        // The closed "Report text" is built after the report's frame, hidden until found, and shown when opened.
        const reportText = (open) =>
          session.execute(
            `const pre = document.querySelector('main[data-page="settings"] [data-report-text]')
             if (!pre || !pre.textContent.includes('[FAIL] Certificate')) return false
             return arguments[0] ? pre.closest('[hidden]') === null && pre.getBoundingClientRect().height > 0 : pre.closest('[hidden]') !== null`,
            open,
          )
        await waitFor(() => reportText(false), { what: 'the closed report text in the document' })
        await userClick(session, 'main[data-page="settings"] .y-collapsible:has([data-report-text]) .y-collapsible__trigger')
        await waitFor(() => reportText(true), { what: 'the report text shown once opened' })
        await userClick(session, 'main[data-page="settings"] button[data-action="copy"]')
        await waitFor(
          () => session.execute(`return document.querySelector('main[data-page="settings"] button[data-action="copy"]')?.textContent.trim() === 'Copied'`),
          { what: 'the report to be copied' },
        )
      } finally {
        await fake.command(`answer status ${JSON.stringify(ENROLLED_STATUS)}`)
      }
    },
  },
]
