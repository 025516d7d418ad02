// The status strip's page line across page changes in the real program: each
// page shows its own line, on a first visit and on a return, when the page it
// replaces is unmounted after it was drawn.
import { INDEX, equal, waitFor, waitForFrame } from './common.mjs'

const readLine = (session) => session.execute(`return document.querySelector('.strip__line')?.textContent.trim() ?? null`)

export const tests = [
  {
    name: 'each page shows its own strip line when visited in turn and again',
    async run({ session, fake, harness }) {
      const now = Math.floor(Date.now() / 1000)
      await fake.command(
        `answer plugins.list ${JSON.stringify({
          plugins: [
            { id: 'quillmar', display_name: 'Quillmar', description: '', state: 'active', capabilities: [] },
            { id: 'abacus', display_name: 'Abacus', description: '', state: 'disabled', capabilities: [] },
          ],
        })}`,
      )
      await fake.command(
        `answer audit.recent ${JSON.stringify({
          records: [{ seq: 1, recorded_at_unix: now, capability: 'fs.read', prompted_user: true, outcome: 'denied', reason_code: 'no_grant' }],
        })}`,
      )
      await fake.command(`answer machines.list ${JSON.stringify({ machines: [] })}`)
      const lines = { plugins: '1 of 2 enabled', activity: '1 request today · 1 denied', machines: 'No machines here' }

      await session.switchToPage(INDEX)
      for (const page of ['plugins', 'activity', 'machines', 'plugins', 'activity', 'machines']) {
        const launch = await harness.launchAgain([`kestrune://${page}`])
        equal(launch.code, 0, `exit code of the launch that opens ${page}`)
        await waitForFrame(session, (f) => f.page === page && f.heading !== null, `the ${page} page`)
        // A cleared line stays cleared until the page's data changes, which it does not here.
        await waitFor(async () => (await readLine(session)) === lines[page], { what: `the ${page} page's strip line "${lines[page]}"` })
      }
    },
  },
]
