// The trust pages in the real program: a grant's mode change from the
// Permissions page, a row's warning read whole in the narrowest main window,
// and the kill switch from the Activity page, which the tray and the status
// strip follow.
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { INDEX, NARROWEST, check, equal, requestLines, waitFor, waitForFrame, withMainWindowWidth, withoutId } from './common.mjs'

const run = promisify(execFile)

const CAPABILITIES = [
  { name: 'fs.read', description: 'Read files in folders you choose', risk: 'read_sensitive', enabled: true, disabled_reason: '', safe_retry: true },
  { name: 'shell.run', description: 'Run a command', risk: 'execute', enabled: true, disabled_reason: '', safe_retry: false },
]
const SCOPE = { roots: ['/home/ana/Documents'], deny_globs: ['**/*.key'] }
const STOPPED_LINE = 'All access stopped. Nothing can use this computer.'

async function openPage(session, harness, page) {
  const launch = await harness.launchAgain([`kestrune://${page}`])
  equal(launch.code, 0, `exit code of the launch that opens ${page}`)
  await session.switchToPage(INDEX)
  await waitForFrame(session, (f) => f.page === page, `the ${page} page`)
}

/** Clicks the element the selector finds; false when there is none. */
const clickIn = (session, selector) =>
  session.execute(
    `const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true`,
    selector,
  )

// ---- the tray, read over the session bus the indicator exports its menu on ----

async function gdbus(...args) {
  const { stdout } = await run('gdbus', args, { timeout: 5000 })
  return stdout
}

/** The program's connection name on the session bus. */
async function busNameOf(pid) {
  const names = await gdbus('call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.ListNames')
  for (const [, name] of names.matchAll(/'(:[0-9.]+)'/g)) {
    const owner = await gdbus('call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', name).catch(() => '')
    if (Number(/uint32 (\d+)/.exec(owner)?.[1]) === pid) return name
  }
  return null
}

/** The object path of the exported tray menu. */
async function menuPathOf(name) {
  const tree = await gdbus('introspect', '--session', '--dest', name, '--object-path', '/', '--recurse')
  let node = null
  for (const line of tree.split('\n')) {
    const opened = /^\s*node (\/\S*)/.exec(line)
    if (opened) node = opened[1]
    if (node && line.includes('interface com.canonical.dbusmenu ')) return node
  }
  return null
}

/** Whether the tray's "Stop all access" item is checked. */
async function trayKillSwitchChecked(harness) {
  const name = await busNameOf(harness.program.pid)
  check(name, 'the program has no connection on the session bus')
  const menu = await menuPathOf(name)
  check(menu, 'the program exports no tray menu')
  const layout = await gdbus('call', '--session', '--dest', name, '--object-path', menu,
    '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '@as []')
  const item = /\{[^{}]*'label': <'Stop all access'>[^{}]*\}/.exec(layout)?.[0]
  check(item, `no "Stop all access" item in the tray menu: ${layout}`)
  return /'toggle-state': <1>/.test(item)
}

const readKillSwitch = (session) =>
  session.execute(`
    const control = document.querySelector('.kill-switch [role="switch"]')
    return control ? control.getAttribute('aria-checked') : null`)

export const tests = [
  {
    name: 'a mode change on the Permissions page reaches the service as one grants.set line that keeps the folders',
    async run({ session, fake, harness }) {
      await fake.command(`answer capabilities.list ${JSON.stringify({ capabilities: CAPABILITIES })}`)
      await fake.command(
        `answer grants.list ${JSON.stringify({ grants: [{ capability: 'fs.read', mode: 'ask', paths: SCOPE, updated_at_unix: 1_700_000_000 }] })}`,
      )
      await fake.command(
        `answer grants.set ${JSON.stringify({ capability: 'fs.read', mode: 'allow', paths: SCOPE, updated_at_unix: 1_700_000_100 })}`,
      )
      await openPage(session, harness, 'permissions')
      await waitFor(() => session.execute(`return document.querySelector('[data-capability="fs.read"]') !== null`), {
        what: 'the fs.read row',
      })
      const frame = await waitForFrame(session, (f) => f.stripText.includes('0 allowed · 1 ask · 1 denied'), 'the counts in the strip')
      equal(frame.heading, 'What AI can do here', 'page heading')

      const before = (await requestLines(fake, 'grants.set')).length
      check(
        await session.execute(`
          const item = [...document.querySelectorAll('[data-capability="fs.read"] .y-toggle-group-item')]
            .find((b) => b.textContent.trim() === 'Allow')
          if (!item) return false
          item.click()
          return true`),
        'the Allow choice of fs.read',
      )
      await fake.command(`wait-request grants.set ${before + 1} 30000`)
      const lines = await requestLines(fake, 'grants.set')
      equal(
        withoutId(lines.at(-1)),
        '{"capability":"fs.read","id":"ID","mode":"allow","op":"grants.set","paths":{"deny_globs":["**/*.key"],"roots":["/home/ana/Documents"]}}',
        'the grants.set line',
      )
      await waitForFrame(session, (f) => f.stripText.includes('1 allowed · 0 ask · 1 denied'), 'the new counts in the strip')
      const shown = await session.execute(
        `return document.querySelector('[data-capability="fs.read"] .y-toggle-group-item[data-state="on"]')?.textContent.trim()`,
      )
      equal(shown, 'Allow', "the row's mode after the service answered")
    },
  },
  {
    name: 'in the narrowest main window a row warns whole that an Allow without folders still refuses; a long folder list is cut, whole in its tooltip',
    async run({ session, fake, harness }) {
      const roots = Array.from({ length: 12 }, (_, i) => `/srv/projects/a-rather-long-folder-name-${i}`)
      await fake.command(`answer capabilities.list ${JSON.stringify({
        capabilities: [
          ...CAPABILITIES,
          { name: 'fs.write', description: 'Write files in folders you choose', risk: 'mutate', enabled: true, disabled_reason: '', safe_retry: true },
        ],
      })}`)
      await fake.command(`answer grants.list ${JSON.stringify({
        grants: [
          { capability: 'fs.read', mode: 'allow', paths: { roots: [], deny_globs: [] }, updated_at_unix: 1_700_000_000 },
          { capability: 'fs.write', mode: 'ask', paths: { roots, deny_globs: [] }, updated_at_unix: 1_700_000_000 },
        ],
      })}`)
      // Shown anew, the page loads the grants above.
      await openPage(session, harness, 'status')
      await openPage(session, harness, 'permissions')
      await withMainWindowWidth(session, NARROWEST, async () => {
        // A text as drawn: its box, whether it runs on past it, and whether
        // each of its lines can be seen where it is drawn.
        const read = (selector) =>
          session.execute(`
            const element = document.querySelector(arguments[0])
            if (!element) return null
            // Only the page's own scroller moves: the window stays where the later tests expect it.
            const [x, y] = [scrollX, scrollY]
            element.scrollIntoView({ block: 'center' })
            const box = element.getBoundingClientRect()
            const range = document.createRange()
            range.selectNodeContents(element)
            const drawn = [...range.getClientRects()]
            const read = {
              text: element.textContent.trim(),
              title: element.getAttribute('title'),
              cut: element.scrollWidth > element.clientWidth || drawn.some((line) => line.right > box.right + 0.5),
              lines: new Set(drawn.map((line) => Math.round(line.top))).size,
              seen: drawn.every((line) => element.contains(document.elementFromPoint(
                Math.min(line.left + line.width / 2, box.right - 1), line.top + line.height / 2))),
            }
            scrollTo(x, y)
            return read`, selector)
        const warning = await waitFor(() => read('[data-capability="fs.read"] .wyx-meta--warn'), { what: 'the warning of fs.read' })
        equal(warning.text, 'No folders set — still refused.', 'the warning')
        equal({ cut: warning.cut, seen: warning.seen }, { cut: false, seen: true }, `the warning read whole (${warning.lines} lines)`)

        const list = await waitFor(() => read('[data-capability="fs.write"] .grant-row__scope [title]'), { what: 'the folders of fs.write' })
        equal({ cut: list.cut, lines: list.lines }, { cut: true, lines: 1 }, 'the folder list cut to one line')
        equal(list.title, roots.join(', '), "the folder list's tooltip")
      })
    },
  },
  {
    name: 'the kill switch on the Activity page stops all access: the service, the tray item and the strip follow',
    async run({ session, fake, harness }) {
      await fake.command(
        `answer audit.recent ${JSON.stringify({
          records: [{ seq: 1, recorded_at_unix: Math.floor(Date.now() / 1000), capability: 'fs.read', prompted_user: true, outcome: 'denied', reason_code: 'no_grant' }],
        })}`,
      )
      await openPage(session, harness, 'activity')
      await waitFor(async () => (await readKillSwitch(session)) === 'false', { what: 'the kill switch, off' })
      equal(await trayKillSwitchChecked(harness), false, 'the tray item before')

      for (const engaged of [true, false]) {
        const before = (await requestLines(fake, 'killswitch.set')).length
        await fake.command(`answer killswitch.set ${JSON.stringify({ engaged })}`)
        check(await clickIn(session, '.kill-switch [role="switch"]'), 'the kill switch on the page')
        await fake.command(`wait-request killswitch.set ${before + 1} 30000`)
        equal(
          withoutId((await requestLines(fake, 'killswitch.set')).at(-1)),
          `{"engaged":${engaged},"id":"ID","op":"killswitch.set"}`,
          'the killswitch.set line',
        )
        await waitForFrame(session, (f) => f.stripText.includes(STOPPED_LINE) === engaged, `the strip with the switch ${engaged ? 'on' : 'off'}`)
        await waitFor(async () => (await readKillSwitch(session)) === String(engaged), { what: 'the page switch to follow' })
        await waitFor(async () => (await trayKillSwitchChecked(harness)) === engaged, {
          what: `the tray item ${engaged ? 'checked' : 'unchecked'}`,
        })
      }
    },
  },
]
