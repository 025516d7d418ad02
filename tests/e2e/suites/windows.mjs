// Windows destroyed by another program (a window manager, `xdotool
// windowclose`): the program builds them afresh when they are next needed,
// and the toolkit has nothing to complain about. Runs last: it leaves a main
// window that is a new one.
import { execFile } from 'node:child_process'
import { readFileSync, statSync } from 'node:fs'
import { promisify } from 'node:util'
import { APPROVAL, INDEX, check, equal, toolkitNoise, waitFor, waitForFrame } from './common.mjs'

const run = promisify(execFile)

/** Destroys the program's shown X window whose title matches `title` (a pattern), as another program would. */
async function destroyFromOutside(harness, title) {
  const pid = String(harness.program.pid)
  const { stdout } = await run('xdotool', ['search', '--all', '--onlyvisible', '--pid', pid, '--name', title])
  const ids = stdout.split('\n').filter(Boolean)
  equal(ids.length, 1, `shown X windows titled ${title}`)
  await run('xdotool', ['windowclose', ids[0]])
}

const visibility = (session) => session.execute('return document.visibilityState')

/** What the program logged after byte `offset`: toolkit and page console warnings. */
const noiseSince = (harness, offset) => toolkitNoise(readFileSync(harness.logs.program).subarray(offset).toString('utf8'))

const request = (id) => ({
  event: 'approval.request',
  invocation_id: id,
  capability: 'fs.read',
  description: 'Read the project notes',
  risk: 'read_sensitive',
  params_summary: '~/notes.txt',
  allow_remember: false,
  attribution: { origin: 'agent', actor_name: 'Helper', surface: 'chat', stated_reason: 'to answer a question' },
})

export const tests = [
  {
    name: 'an approval window destroyed from outside comes back with the next request, its page working',
    async run({ session, fake, harness }) {
      const logStart = statSync(harness.logs.program).size
      const before = await session.switchToPage(APPROVAL)
      await fake.send(request('e2e-destroyed-1'))
      await waitFor(async () => (await visibility(session)) === 'visible', { what: 'the approval window to show' })

      await destroyFromOutside(harness, 'approval needed')
      await waitFor(async () => !(await session.handles()).includes(before), { what: 'the approval window to go' })

      await fake.send(request('e2e-destroyed-2'))
      const after = await session.switchToPage(APPROVAL)
      check(after !== before, 'the approval window is a new one')
      await waitFor(async () => (await visibility(session)) === 'visible', { what: 'the new approval window to show' })
      // Both requests are in the new page: the first from the pending list it
      // asked for, the second as it arrived.
      const ids = await waitFor(
        async () => {
          if (!(await session.execute(`return document.querySelector('article.req') !== null`))) return undefined
          const pending = await session.executeAsync(`
            const done = arguments[arguments.length - 1]
            window.__KESTRUNE__.invoke('list_pending_approvals').then(done, (e) => done({ failed: String(e) }))`)
          return pending.map((p) => p.invocation_id)
        },
        { what: "a card in the new approval window's page" },
      )
      check(ids.includes('e2e-destroyed-1') && ids.includes('e2e-destroyed-2'), `pending requests: ${ids}`)

      // Settled, with whatever earlier tests left pending, the window goes as before.
      for (const id of ids) await fake.send({ event: 'approval.resolved', invocation_id: id })
      await waitFor(async () => (await visibility(session)) === 'hidden', { what: 'the approval window to close' })
      equal(noiseSince(harness, logStart), [], 'toolkit warnings after the window was destroyed')
    },
  },
  {
    name: 'a main window destroyed from outside comes back with a link, showing its page',
    async run({ session, harness }) {
      const logStart = statSync(harness.logs.program).size
      const before = await session.switchToPage(INDEX)
      await waitForFrame(session, () => true, "the main window's frame")

      await destroyFromOutside(harness, '^kestrune$')
      await waitFor(async () => !(await session.handles()).includes(before), { what: 'the main window to go' })

      const second = await harness.launchAgain(['kestrune://settings'])
      equal(second.code, 0, 'exit code of the second launch')
      const after = await session.switchToPage(INDEX)
      check(after !== before, 'the main window is a new one')
      const frame = await waitForFrame(
        session,
        (f) => f.page === 'settings' && f.heading !== null && f.bridgeState === 'connected',
        'the settings page, connected, in the new main window',
      )
      equal(frame.heading, 'Settings', 'stage heading')
      equal(await visibility(session), 'visible', 'the new main window')
      equal(noiseSince(harness, logStart), [], 'toolkit warnings after the window was destroyed')
    },
  },
]
