// The Machines page against the fake service: the list, and "Open" bringing up
// the machine's own window, which opens its console on lanes of its own.
import { check, closeFromPage, equal, INDEX, requestLines, waitFor, waitForOpenConnections } from './common.mjs'

const MACHINES = {
  machines: [
    { service_id: 'svc-e2e', label: 'Build box', state: 'resident', desktop: true },
    { service_id: 'svc-old', label: 'Old laptop', state: 'parked', desktop: false },
  ],
  others: 1,
}
const MACHINE_PAGE = 'desktop.html?service=svc-e2e&name=Build%20box&desktop=1'
const END_SENTENCE = 'The test machine went away.'

const readRows = (session) =>
  session.execute(`
    return [...document.querySelectorAll('.machines__row')].map((row) => row.textContent.replace(/\\s+/g, ' ').trim())`)

const withoutIds = (lines) =>
  lines.map((line) => {
    const { id, ...rest } = JSON.parse(line)
    return rest
  })

export const tests = [
  {
    name: 'the Machines page lists the machines, and "Open" shows the machine window with its label and console',
    async run({ session, fake, harness }) {
      await fake.command(`answer machines.list ${JSON.stringify(MACHINES)}`)
      await fake.command(`answer machines.console.open ${JSON.stringify({ console: 'console-e2e', cursor: 0 })}`)
      // The console ends at its first poll, so nothing keeps polling after the test.
      await fake.command(`answer machines.console.poll ${JSON.stringify({ b64: '', cursor: 0, ended: true, sentence: END_SENTENCE })}`)
      await session.switchToPage(INDEX)
      // From another page, so that the Machines page loads its list afresh.
      equal((await harness.launchAgain(['kestrune://status'])).code, 0, 'exit code of the link home')
      equal((await harness.launchAgain(['kestrune://machines'])).code, 0, 'exit code of the link launch')

      const rows = await waitFor(async () => {
        const seen = await readRows(session)
        return seen.length === 2 ? seen : undefined
      }, { what: 'two machine rows' })
      check(rows[0].startsWith('Build box') && rows[0].includes('Awake'), `first row: ${rows[0]}`)
      check(rows[1].includes('Asleep') && rows[1].includes("Its system doesn't have the desktop yet."), `second row: ${rows[1]}`)

      await session.execute(`document.querySelector('button[aria-label="Open Build box"]').click()`)
      const machineWindow = await session.switchToPage(MACHINE_PAGE)
      // The page names itself once its script has run.
      await waitFor(async () => (await session.title()) === 'Build box' || undefined, { what: 'the machine window titled "Build box"' })
      const page = await waitFor(
        () =>
          session.execute(`
            const main = document.querySelector('main[data-phase]')
            return main && main.dataset.phase === 'ended'
              ? { heading: main.querySelector('h1').textContent.trim(), sentence: main.querySelector('[role="alert"]')?.textContent.trim() }
              : undefined`),
        { what: 'the machine window with its console ended' },
      )
      equal(page, { heading: 'Build box', sentence: END_SENTENCE }, 'machine window')

      // Other suites open consoles of their own machines: only this machine's lines count.
      const opens = (await requestLines(fake, 'machines.console.open')).filter((line) => JSON.parse(line).service_id === 'svc-e2e')
      equal(withoutIds(opens), [{ op: 'machines.console.open', service_id: 'svc-e2e', cols: 120, rows: 40 }], 'open request')
      const polls = withoutIds(await requestLines(fake, 'machines.console.poll')).filter((poll) => poll.console === 'console-e2e')
      equal(polls, [{ op: 'machines.console.poll', console: 'console-e2e', since: 0, wait_ms: 2000 }], 'poll request')
      check(JSON.parse(opens[0]).id.startsWith('lane-'), `the open request travels on a lane of its own: ${opens[0]}`)

      // Closing the window closes its console on the service.
      await closeFromPage(session, machineWindow)
      const closes = await waitFor(async () => {
        const seen = (await requestLines(fake, 'machines.console.close')).filter((line) => JSON.parse(line).console === 'console-e2e')
        return seen.length ? seen : undefined
      }, { what: 'the console to close with its window' })
      equal(withoutIds(closes), [{ op: 'machines.console.close', console: 'console-e2e' }], 'close request')
      await session.switchToPage(INDEX)
      // The fake service pushes events to its newest connection: once the lanes
      // have gone, later suites' events reach the main window again.
      await waitForOpenConnections(fake, 1)
    },
  },
]
