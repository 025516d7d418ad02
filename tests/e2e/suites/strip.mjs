// The status strip's page line across page changes in the real program: each
// page shows its own line, on a first visit and on a return, when the page it
// replaces is unmounted after it was drawn; in the narrowest window a long line
// is cut, whole in its tooltip.
import { INDEX, NARROWEST, equal, waitFor, waitForFrame, withMainWindowWidth } from './common.mjs'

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
  {
    name: 'in the narrowest main window a long strip line is cut, whole in its tooltip',
    async run({ session, fake, harness }) {
      await fake.command(
        `answer train.list ${JSON.stringify({
          jobs: [{
            id: 'e2e-strip-1', name: 'support-bot v2', kind: 'finetune', state: 'training', created_at_ms: 1_700_000_000_000,
            progress: { step: 412, total_steps: 1800, eta_ms: 21 * 60_000 },
          }],
        })}`,
      )
      const line = 'Training support-bot v2 · step 412 of 1800 · about 21 min left'
      await session.switchToPage(INDEX)
      equal((await harness.launchAgain(['kestrune://training'])).code, 0, 'exit code of the launch that opens training')
      await waitForFrame(session, (f) => f.page === 'training' && f.heading !== null, 'the training page')
      await waitFor(async () => (await readLine(session)) === line, { what: `the strip line "${line}"` })
      await withMainWindowWidth(session, NARROWEST, async () => {
        const shown = await waitFor(
          () => session.execute(`
            const element = document.querySelector('.strip__line')
            return element.scrollWidth > element.clientWidth
              ? { text: element.textContent.trim(), title: element.getAttribute('title'), width: element.clientWidth }
              : undefined`),
          { what: 'the strip line cut' },
        )
        equal({ text: shown.text, title: shown.title }, { text: line, title: line }, `the cut strip line (${shown.width} px) and its tooltip`)
      })
    },
  },
]
