// The Network page against the fake service: the settings it sends, and the
// mesh helper's install through the administrator prompt.
import fs from 'node:fs'
import path from 'node:path'
import { equal, INDEX, requestLines, waitFor, withoutId } from './common.mjs'

const meshState = {
  config: { enabled: true, exit_node: false, use_exit: '', mesh_dns: true },
  engine: { state: 'joining', peers: [] },
  helper: { connected: false, outdated: false },
  server_url: 'https://mesh.fake.kelmar.test',
  kill_switch_engaged: false,
}

const readPanel = (session) =>
  session.execute(`
    const box = document.querySelector('[data-helper-box]')
    const install = box && [...box.querySelectorAll('button')].find((b) => /helper/.test(b.textContent) && !/Remove/.test(b.textContent))
    const light = document.querySelector('[data-card="network"] .y-status-light')
    return {
      page: document.querySelector('main[data-page]')?.dataset.page ?? null,
      light: light ? light.textContent.trim() : null,
      install: install ? { text: install.textContent.trim(), disabled: install.getAttribute('aria-disabled') === 'true' } : null,
      strip: document.querySelector('.strip__line')?.textContent.trim() ?? null,
    }`)

export const tests = [
  {
    name: 'the Network page shows the mesh state and installs the helper beside the program through pkexec',
    async run({ session, fake, harness }) {
      await fake.command(`answer mesh.get ${JSON.stringify(meshState)}`)
      await fake.command(`answer mesh.set ${JSON.stringify({ ...meshState, config: { ...meshState.config, exit_node: true } })}`)
      await session.switchToPage(INDEX)
      const opened = await harness.launchAgain(['kestrune://network'])
      equal(opened.code, 0, 'exit code of the link launch')

      const panel = await waitFor(
        async () => {
          const p = await readPanel(session)
          return p.light === 'Helper not installed' && p.install && !p.install.disabled ? p : undefined
        },
        { what: 'the Network page with an install button' },
      )
      equal(panel.install.text, 'Install helper', 'install button')
      equal(panel.strip, 'Joining', 'strip line')

      await session.execute(`
        [...document.querySelectorAll('[data-helper-box] button')].find((b) => b.textContent.trim() === 'Install helper').click()`)
      const calls = await waitFor(() => {
        const seen = harness.toolCalls('pkexec')
        return seen.length ? seen : undefined
      }, { what: 'the administrator prompt to run' })
      const helper = fs.realpathSync(path.join(path.dirname(harness.app), 'kestrune-meshd'))
      equal(calls, [[helper, 'install', '--uid', String(process.getuid()), '--source', helper]], 'pkexec arguments')
    },
  },
  {
    name: 'the Network page sends a settings change as one mesh.set line',
    async run({ session, fake }) {
      await session.execute(`document.querySelector('[data-card="traffic"] button[role="switch"]').click()`)
      const lines = await waitFor(async () => {
        const seen = await requestLines(fake, 'mesh.set')
        return seen.length ? seen : undefined
      }, { what: 'the mesh.set request' })
      equal(lines.map(withoutId), ['{"exit_node":true,"id":"ID","op":"mesh.set"}'], 'mesh.set lines')
    },
  },
]
