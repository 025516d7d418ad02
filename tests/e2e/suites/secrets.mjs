// The Secrets page in the real program: keeping a secret for a program on a
// machine reaches the service as one exact line, the value never shows up in
// what the program logs, an open list is drawn solid over what is under it,
// and the vault's panel says it is loading until its lists are known, then its
// button takes the first click while the page settles.
import { execFile } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { promisify } from 'node:util'
import { INDEX, check, equal, requestLines, waitFor, withoutId } from './common.mjs'

const run = promisify(execFile)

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

const railButton = (session, page) => element(session, buttonNamed(page, "document.querySelector('nav.y-sidebar')"), 'the rail')
const ESCAPE = { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }
const noDialog = (session, what) =>
  waitFor(() => session.execute(`return document.querySelector('[role="dialog"]') === null`), { what })

/** Shows the Secrets page anew from the Plug-ins page, so its panels load again; `whileAway` runs in between. */
async function showSecretsAgain(session, whileAway = async () => {}) {
  await session.call('POST', `/element/${await railButton(session, 'Plug-ins')}/click`, {})
  await waitFor(() => session.execute(`return document.querySelector('main[data-page="plugins"]') !== null`), {
    what: 'the Plug-ins page',
  })
  await whileAway()
  await session.call('POST', `/element/${await railButton(session, 'Secrets')}/click`, {})
}

/** Clicks "Keep in the vault…" as soon as it can be seen, and waits for the dialog that click opened. */
async function firstClickOnKeep(session, what) {
  const keep = await waitFor(
    () =>
      session.execute(`
        const button = [...document.querySelectorAll('main[data-page="secrets"] button')]
          .find((b) => b.textContent.trim() === 'Keep in the vault…')
        return button && getComputedStyle(button).visibility === 'visible' ? button : null`),
    { interval: 5, what: 'the "Keep in the vault…" button to show' },
  )
  await session.call('POST', `/element/${keep[ELEMENT]}/click`, {})
  const title = await waitFor(
    () => session.execute(`return document.querySelector('[role="dialog"] h2')?.textContent.trim() ?? null`),
    { what: `the vault dialog after the first click (${what})` },
  )
  equal(title, 'Keep a secret in the vault', 'the open dialog')
  await session.call('POST', '/actions', { actions: [ESCAPE] })
  await noDialog(session, 'the vault dialog to close')
}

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

      await fake.command('wait-request secrets.put 1 30000')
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
      await fake.command('wait-request secrets.overview 2 30000')

      const log = fs.readFileSync(harness.logs.program, 'utf8')
      check(/\bDEBUG\b/.test(log), 'the program logs at its most detailed level during the run')
      for (const trace of [VALUE, VALUE_B64, 'valueB64', 'value_b64']) {
        check(!log.includes(trace), `the program's log mentions ${trace}`)
      }
    },
  },
  {
    name: 'an open list over page text is drawn solid: nothing under it shows through',
    async run({ session, harness }) {
      await session.switchToPage(INDEX)
      const choose = await element(session, buttonNamed('Keep a secret for a program on E2E box'), 'the machine panel')
      await session.call('POST', `/element/${choose}/click`, {})
      const trigger = await element(session, inDialog('[role="combobox"]'), 'the program picker')
      await session.call('POST', `/element/${trigger}/click`, {})
      // Bright text right under the open list, above the dialog: the harshest
      // thing a see-through panel could let through.
      const box = await waitFor(
        () =>
          session.executeAsync(`
            const done = arguments[arguments.length - 1]
            const list = document.querySelector('[role="listbox"]')
            if (!list || list.getAnimations().some((a) => a.playState === 'running')) return done(null)
            const r = list.getBoundingClientRect()
            const under = document.createElement('div')
            under.id = 'e2e-under'
            under.textContent = 'Page text under the list. '.repeat(40)
            under.style.cssText = 'position:fixed;z-index:2000;overflow:hidden;background:#fff;color:#000;font:bold 14px sans-serif;' +
              'left:' + r.left + 'px;top:' + r.top + 'px;width:' + r.width + 'px;height:' + r.height + 'px'
            list.closest('[data-reka-popper-content-wrapper]').parentElement.appendChild(under)
            const middle = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
            requestAnimationFrame(() => requestAnimationFrame(() => done({
              x: Math.round(r.left) + 3, y: Math.round(r.top) + 3, width: Math.round(r.width) - 6, height: Math.round(r.height) - 6,
              listOnTop: list.contains(middle), blur: document.documentElement.dataset.yBlur ?? null,
              viewport: [innerWidth, innerHeight],
            })))`),
        { what: 'the open list, settled' },
      )
      try {
        check(box.listOnTop, 'the list is above the text put under it')
        const probe = path.join(harness.build, 'tests/x_probe')
        const answer = await waitFor(async () => {
          const { stdout } = await run(probe, ['region', 'kestrune', String(box.x), String(box.y), String(box.width), String(box.height)])
          return stdout.trim().split(' ').map(Number)
        }, { what: 'a look at the list on the screen' })
        const [, luma, width, height] = answer
        equal([width, height], box.viewport, 'the page fills the window, so page and window coordinates agree')
        // The program draws without compositing when there is no GPU render
        // node, as on this test machine: then no blur is drawn, and the root says so.
        const gpu = fs.existsSync('/dev/dri') && fs.readdirSync('/dev/dri').some((name) => name.startsWith('renderD'))
        if (!gpu) equal(box.blur, 'off', 'the root marked as drawn without blur')
        // Solid: the dark panel with a little light item text. See-through
        // over white would be well above 100.
        check(luma < 70, `mean luma inside the open list: ${luma}`)
      } finally {
        await session.execute(`document.getElementById('e2e-under')?.remove()`)
        for (let press = 0; press < 2; press += 1) await session.call('POST', '/actions', { actions: [ESCAPE] }).catch(() => {})
      }
    },
  },
  {
    name: 'the vault panel says it is loading while its lists are held back, and takes the first click once they come',
    async run({ session, fake }) {
      await session.switchToPage(INDEX)
      await noDialog(session, 'the dialog before to close')
      const asked = (await requestLines(fake, 'vault.kept')).length
      await fake.command('stall vault.kept')
      try {
        await showSecretsAgain(session)
        await fake.command(`wait-request vault.kept ${asked + 1} 30000`)
        // What the panel gives to read: its visible status line, whether it
        // claims to keep nothing, and whether its button can be seen.
        const shown = await session.execute(`
          const panel = [...document.querySelectorAll('main[data-page="secrets"] section.y-panel')]
            .find((p) => p.querySelector('.y-panel__title')?.textContent.trim() === 'The sealed vault')
          const seen = (e) => e !== null && e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible'
          const status = panel?.querySelector('[role="status"]') ?? null
          return {
            status: seen(status) ? status.textContent.trim() : null,
            claimsEmpty: [...(panel?.querySelectorAll('p') ?? [])].some((p) => seen(p) && /hasn't kept anything/.test(p.textContent)),
            keep: [...(panel?.querySelectorAll('button') ?? [])].some((b) => seen(b) && b.textContent.trim() === 'Keep in the vault…'),
          }`)
        equal(shown, { status: 'Loading…', claimsEmpty: false, keep: false }, 'the vault panel while vault.kept is held back')

        const { id } = JSON.parse((await requestLines(fake, 'vault.kept')).at(-1))
        await fake.send({ id, ok: true, result: ANSWERS['vault.kept'] })
        await firstClickOnKeep(session, 'once the held-back lists came')
      } finally {
        await fake.command(`answer vault.kept ${JSON.stringify(ANSWERS['vault.kept'])}`)
      }
    },
  },
  {
    name: 'a click on "Keep in the vault…" as soon as it shows opens the dialog, while the page settles',
    async run({ session, fake }) {
      await session.switchToPage(INDEX)
      // The dialog the test before closed holds the page until it has faded out.
      await noDialog(session, 'the dialog before to close')
      for (let round = 0; round < 6; round += 1) {
        // The machines change while the page is away, so as it comes back its
        // reload and the lists drawn after it move what is above the vault.
        const labels = round % 2 === 0 ? ['E2E box', 'Second box', 'Third box'] : ['E2E box']
        const machines = labels.map((label, index) => ({
          ...ANSWERS['secrets.overview'].machines[0],
          service_id: `svc-e2e-${index + 1}`,
          label,
        }))
        await showSecretsAgain(session, () =>
          fake.command(`answer secrets.overview ${JSON.stringify({ ...ANSWERS['secrets.overview'], machines })}`),
        )
        await firstClickOnKeep(session, `round ${round + 1}`)
      }
    },
  },
]
