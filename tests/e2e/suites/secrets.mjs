// The Secrets page in the real program: keeping a secret for a program on a
// machine reaches the service as one exact line, and the value never shows up
// in what the program logs.
import fs from 'node:fs'
import { INDEX, check, equal, requestLines, waitFor, withoutId } from './common.mjs'

const VALUE = 'e2e-sëcret-välue-7741'
const VALUE_B64 = Buffer.from(VALUE, 'utf8').toString('base64')

const ANSWERS = {
  'secrets.overview': {
    store: { sentence: 'Kept in the e2e keyring.', state: 'ok', problem: '', can_start_over: false },
    machines: [
      {
        service_id: 'svc-e2e-1',
        label: 'E2E box',
        programs: [{ program: 'cat-signer', name: 'Signer', local: false, kept: [] }],
      },
    ],
    oxq: { programs: [] },
  },
  'secrets.put': {},
  'keeper.state': { enabled: false, keys: [], grants: [], stopped: [] },
  'keeper.audit': { lines: [] },
  'vault.status': {},
  'vault.runs': { runs: [] },
  'vault.kept': { kept: [] },
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'

/** The element a script returns, as the driver's reference to it. */
async function element(session, script, what) {
  const found = await waitFor(() => session.execute(script), { what })
  const reference = found?.[ELEMENT]
  if (typeof reference !== 'string') throw new Error(`${what}: not an element reference: ${JSON.stringify(found)}`)
  return reference
}

const inDialog = (selector) => `return document.querySelector('[role="dialog"] ${selector}')`
const buttonNamed = (name, scope = 'document') =>
  `return [...${scope}.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === ${JSON.stringify(name)}) ?? null`

export const tests = [
  {
    name: 'keeping a secret sends the exact secrets.put line, and the program log holds no trace of the value',
    async run({ session, fake, harness }) {
      for (const [op, result] of Object.entries(ANSWERS)) await fake.command(`answer ${op} ${JSON.stringify(result)}`)
      await session.switchToPage(INDEX)

      const rail = await element(session, buttonNamed('Secrets', "document.querySelector('nav.y-sidebar')"), 'the rail')
      await session.call('POST', `/element/${rail}/click`, {})
      const add = await element(session, buttonNamed('Keep another secret for Signer on E2E box'), 'the machine panel')
      await session.call('POST', `/element/${add}/click`, {})

      const name = await element(session, inDialog('input[placeholder="api-token"]'), 'the keep dialog')
      await session.call('POST', `/element/${name}/value`, { text: 'db-pass' })
      const value = await element(session, inDialog('input[type="password"]'), 'the value field')
      await session.call('POST', `/element/${value}/value`, { text: VALUE })
      const keep = await element(session, buttonNamed('Keep it', "document.querySelector('[role=\"dialog\"]')"), 'Keep it')
      await session.call('POST', `/element/${keep}/click`, {})

      await fake.command('wait-request secrets.put 1 10000')
      const lines = await requestLines(fake, 'secrets.put')
      equal(
        lines.map(withoutId),
        [
          `{"from":"app","id":"ID","name":"db-pass","op":"secrets.put","program":"cat-signer",` +
            `"service_id":"svc-e2e-1","target":"machine","value_b64":"${VALUE_B64}"}`,
        ],
        'the secrets.put line',
      )
      // Kept: the dialog closes and the page loads again.
      await waitFor(() => session.execute(`return document.querySelector('[role="dialog"]') === null`), {
        what: 'the keep dialog to close',
      })
      await fake.command('wait-request secrets.overview 2 10000')

      const log = fs.readFileSync(harness.logs.program, 'utf8')
      check(/\bDEBUG\b/.test(log), 'the program logs at its most detailed level during the run')
      for (const trace of [VALUE, VALUE_B64, 'valueB64', 'value_b64']) {
        check(!log.includes(trace), `the program's log mentions ${trace}`)
      }
    },
  },
]
