// The program as a desktop application: no leak per event, window icons and
// hints, the tray's kill-switch item reaches the strip, no browser context
// menu, no white first frame and no start-up warnings.
import { execFile, spawn } from 'node:child_process'
import { once } from 'node:events'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { promisify } from 'node:util'
import { APPROVAL, INDEX, check, equal, mainWindowId, waitFor, waitForFrame } from './common.mjs'

const run = promisify(execFile)
const gdbus = async (...args) => (await run('gdbus', ['call', '--session', ...args])).stdout
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const TRAY_MENU = '/org/ayatana/NotificationItem/kestrune_tray/Menu'

/** The program's unique name on the session bus. */
async function busNameOf(pid) {
  const bus = ['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus']
  const names = (await gdbus(...bus, '--method', 'org.freedesktop.DBus.ListNames')).match(/':[0-9.]+'/g) ?? []
  for (const quoted of names) {
    const name = quoted.slice(1, -1)
    const owner = await gdbus(...bus, '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', name).catch(() => '')
    if (owner.match(/uint32 (\d+)/)?.[1] === String(pid)) return name
  }
  throw new Error(`no bus name belongs to process ${pid}`)
}

/** The tray menu as the program exports it on the bus (`bus`: its unique name). */
const trayLayout = (bus) =>
  gdbus('--dest', bus, '--object-path', TRAY_MENU, '--method', 'com.canonical.dbusmenu.GetLayout', 'int32 0', 'int32 -1', '@as []')

/**
 * Clicks a tray menu item the way a tray host does: a "clicked" event for the
 * item, found by its label, sent to the menu the program exports on the bus.
 */
async function clickTrayItem(pid, label) {
  const bus = await busNameOf(pid)
  const layout = await trayLayout(bus)
  const menu = ['--dest', bus, '--object-path', TRAY_MENU]
  const escaped = label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
  const id = layout.match(new RegExp(`\\((\\d+), \\{[^}]*'label': <'${escaped}'>`))?.[1]
  check(id !== undefined, `the tray menu has an item "${label}": ${layout.slice(0, 300)}`)
  await gdbus(...menu, '--method', 'com.canonical.dbusmenu.Event', `int32 ${id}`, 'clicked', '<int32 0>', 'uint32 0')
}

const xProbe = (harness, ...args) => run(path.join(harness.build, 'tests/x_probe'), args).then((r) => r.stdout.trim())

/**
 * Right-clicks the page element `selector` with the real pointer; how many
 * pop-ups are shown once the program has handled the click (with `atLeast`,
 * once that many are).
 */
async function popupsAfterRightClick(session, harness, selector, { atLeast = 0 } = {}) {
  const box = await session.execute(`
    const target = document.querySelector(${JSON.stringify(selector)})
    window.__e2eMenuHandled = false
    // The page tells the program about a right-click before any page call made
    // after it, on the same channel: once such a call is answered, a menu the
    // program lets through is up.
    target.addEventListener('contextmenu', () => setTimeout(() => {
      window.__KESTRUNE__.invoke('list_pending_approvals').finally(() => (window.__e2eMenuHandled = true))
    }, 0), { once: true })
    const r = target.getBoundingClientRect()
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`)
  const window = await mainWindowId()
  await run('xdotool', ['mousemove', '--window', window, String(box.x), String(box.y), 'click', '3'])
  await waitFor(() => session.execute('return window.__e2eMenuHandled'), { what: `the right-click on ${selector} handled` })
  const count = async () => Number(await xProbe(harness, 'popups'))
  const shown = atLeast > 0
    ? await waitFor(async () => {
      const n = await count()
      return n >= atLeast ? n : undefined
    }, { what: `${atLeast} pop-up(s)` })
    : await count()
  await run('xdotool', ['key', 'Escape'])
  await waitFor(async () => Number(await xProbe(harness, 'popups')) === 0, { what: 'the pop-ups to close' })
  return shown
}

/** The X window of a shown window with exactly this title. */
async function windowTitled(title) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`])
  return stdout.trim().split('\n')[0]
}

export const tests = [
  {
    name: 'events: the page call that carries them leaves no argument object behind (heap check on a real web view)',
    async run({ harness }) {
      const { stdout } = await run(path.join(harness.build, 'tests/page_call_probe')).catch((failure) => failure)
      check(/^0 of 500 calls left their arguments; the page ran 500$/m.test(stdout ?? ''), `the probe says: ${stdout}`)
    },
  },
  {
    name: 'events: a flood reaches the page whole and in order; what waits while the page is busy goes in one call',
    async run({ session, fake, harness }) {
      await session.switchToPage(INDEX)
      await session.executeAsync(`
        const done = arguments[arguments.length - 1]
        const seen = (window.__e2eEvents = { states: [], calls: [], open: false })
        window.__KESTRUNE__.listen('kestrune://session-state', (payload) => {
          seen.states.push(payload.state)
          // Handlers of one page call run in one task; its microtasks run after all of them.
          if (!seen.open) {
            seen.open = true
            seen.calls.push(seen.states.length - 1)  // where each call starts
            queueMicrotask(() => (seen.open = false))
          }
          // Holds the page inside this call until the test answers.
          if (payload.state === 'hold') alert('held')
        }).then(() => done(true), (e) => done(String(e)))`)
      const seenAll = (count) =>
        waitFor(
          async () => {
            const now = await session.execute('return window.__e2eEvents')
            return now.states.length >= count ? now : undefined
          },
          { timeout: 60_000, what: `${count} events in the page` },
        )

      const states = Array.from({ length: 40 }, (_, i) => `state-${i}`)
      for (const state of states) await fake.send({ event: 'session.state', state })
      await fake.command(`send-many 3000 ${JSON.stringify({ event: 'session.state', state: 'connected' })}`)
      const flood = await seenAll(states.length + 3000)
      equal(flood.states.slice(0, states.length), states, 'the first events, in the order sent')
      check(flood.states.slice(states.length).every((s) => s === 'connected'), 'the flood after them')
      equal(flood.states.length, states.length + 3000, 'events delivered')

      // The page is held in a call while more events arrive: they wait, and go
      // in the next call (fewer of them than a batch holds). The tray's status
      // line shows when the program has handled the last of them: it changes on
      // the main thread after the event went to the pages.
      const held = flood.states.length
      const bus = await busNameOf(harness.program.pid)
      const trayShows = (text) =>
        waitFor(async () => (await trayLayout(bus)).includes(`'label': <'${text}'>`), {
          timeout: 60_000,
          what: `the tray's status line to read "${text}"`,
        })
      await fake.send({ event: 'session.state', state: 'hold' })
      await waitFor(async () => (await session.call('GET', '/alert/text').catch(() => undefined)) === 'held', {
        what: 'the page held by its alert',
      })
      await trayShows('session: unknown')
      const waiting = [...Array.from({ length: 999 }, (_, i) => `waiting-${i}`), 'connected']
      for (const state of waiting) await fake.send({ event: 'session.state', state })
      await trayShows('session: connected')
      await session.call('POST', '/alert/accept', {})
      const after = await seenAll(held + 1 + waiting.length)
      equal(after.states.slice(held), ['hold', ...waiting], 'the events from the hold on, in the order sent')
      equal(after.calls.filter((start) => start >= held), [held, held + 1], 'page calls from the hold on')
    },
  },
  {
    name: 'windows: each carries the application icon; the approval window is a centred dialog without minimise',
    async run({ session, harness }) {
      // The approval window is shown by the approval test; show it again should that change.
      await session.switchToPage(INDEX)
      await session.executeAsync(`
        const done = arguments[arguments.length - 1]
        window.__KESTRUNE__.invoke('focus_approval_window').then(() => done(true), (e) => done(String(e)))`)
      const approval = await waitFor(() => windowTitled('kestrune — approval needed').catch(() => undefined), {
        what: 'the approval window',
      })
      for (const window of [await windowTitled('kestrune'), approval]) {
        const { stdout } = await run('xprop', ['-id', window, '_NET_WM_ICON'])
        for (const size of [32, 64, 128]) check(stdout.includes(`Icon (${size} x ${size})`), `window ${window} icon ${size}: ${stdout.slice(0, 120)}`)
      }
      const type = (await run('xprop', ['-id', approval, '_NET_WM_WINDOW_TYPE'])).stdout
      check(type.includes('_NET_WM_WINDOW_TYPE_DIALOG'), `approval window type: ${type}`)
      // The window-manager functions: move and close only (no resize, maximise or minimise).
      const motif = (await run('xprop', ['-id', approval, '_MOTIF_WM_HINTS'])).stdout
      check(/= 0x1, 0x24,/.test(motif), `approval window functions: ${motif}`)
      const geometry = (await run('xdotool', ['getwindowgeometry', approval])).stdout
      const [x, y] = geometry.match(/Position: (\d+),(\d+)/).slice(1).map(Number)
      const [width, height] = geometry.match(/Geometry: (\d+)x(\d+)/).slice(1).map(Number)
      // The e2e display is 1440 x 900.
      check(Math.abs(x + width / 2 - 720) <= 2 && Math.abs(y + height / 2 - 450) <= 2, `approval window at ${x},${y} (${width}x${height})`)
    },
  },
  {
    name: 'tray: the kill-switch item clicked through the tray menu turns the strip button into "Resume access"',
    async run({ session, fake, harness }) {
      await session.switchToPage(INDEX)
      await waitForFrame(session, (f) => f.bridgeState === 'connected' && f.killSwitchEnabled, 'a connected frame')
      // The kill switch is the strip's pressable button (a waiting-requests button may stand beside it).
      const button = () =>
        session.execute(`return [...document.querySelectorAll('.strip button[aria-pressed]')].map((b) => b.textContent.trim()).join()`)
      equal(await button(), 'Stop all access', 'the button before')

      await fake.command('answer killswitch.set {"engaged":true}')
      await clickTrayItem(harness.program.pid, 'Stop all access')
      await waitFor(async () => (await button()) === 'Resume access', { what: 'the strip button to read "Resume access"' })
      const frame = await waitForFrame(session, (f) => f.stripText.includes('All access stopped'), 'the stopped line')
      check(frame.stripText.includes('All access stopped. Nothing can use this computer.'), frame.stripText)
      const requests = await fake.command('request-lines killswitch.set')
      check(requests.includes('\\"engaged\\":true'), `the service was asked to engage: ${requests}`)

      // And back, from the window this time, so the program ends the run as it began.
      await fake.command('answer killswitch.set {"engaged":false}')
      await session.execute(`document.querySelector('.strip button[aria-pressed]').click()`)
      await waitFor(async () => (await button()) === 'Stop all access', { what: 'the strip button to read "Stop all access"' })
    },
  },
  {
    name: 'context menu: none on plain text; a text field keeps its editing menu',
    async run({ session, harness }) {
      await session.switchToPage(INDEX)
      await session.execute(`
        const box = document.createElement('div')
        box.id = 'e2e-context'
        box.style.cssText = 'position:fixed;left:8px;top:60px;z-index:99999;background:#000;padding:4px'
        box.innerHTML = '<p id="e2e-text" style="color:#fff;margin:0 0 8px">Plain text</p>' +
          '<input id="e2e-field" value="some text" style="width:100px">'
        document.body.appendChild(box)`)
      try {
        // Left of where the approval window (kept above) may stand.
        equal(Number(await xProbe(harness, 'popups')), 0, 'pop-ups before')
        equal(await popupsAfterRightClick(session, harness, '#e2e-text'), 0, 'menus after a right-click on text')
        // The same gesture on a text field does open a menu: the check above can see one.
        check((await popupsAfterRightClick(session, harness, '#e2e-field', { atLeast: 1 })) >= 1, 'no editing menu on a text field')
      } finally {
        await session.execute(`document.getElementById('e2e-context')?.remove()`)
      }
    },
  },
  {
    name: 'start-up: the main window shows the frame colour from its first frame, never white, and nothing is warned',
    async run({ harness }) {
      // An instance of its own (its own runtime directory), without the driver.
      const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-e2e-paint-'))
      const env = harness.environment({ HOME: home, XDG_RUNTIME_DIR: home })
      delete env.KESTRUNE_AUTOMATION
      const program = spawn(path.join(harness.build, 'kestrune'), [], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true })
      let output = ''
      program.stdout.on('data', (chunk) => (output += chunk))
      program.stderr.on('data', (chunk) => (output += chunk))
      try {
        const { stdout } = await run(path.join(harness.build, 'tests/x_probe'), ['frames', String(program.pid), '60000', '2500', '20'])
        const frames = stdout.trim().split('\n').filter((line) => /^[0-9]/.test(line)).map((line) => line.split(' ').map(Number))
        check(frames.length >= 20, `frames grabbed: ${frames.length}`)
        const whitest = frames.reduce((a, b) => (b[1] > a[1] ? b : a))
        check(whitest[1] < 0.05, `a white frame ${whitest[0]} ms after mapping (${(whitest[1] * 100).toFixed(0)}% white)`)
        const last = frames[frames.length - 1]
        check(last[2] < 80, `the last frame is not the dark frame (mean luma ${last[2]})`)
        // GTK criticals and warnings, and the pages' console warnings and errors (the shell writes them out at
        // debug): "CONSOLE WARN …" from page code, "CONSOLE JS ERROR …" from the engine.
        const loads = () => output.split('page loaded').length - 1
        await waitFor(async () => loads() >= 2, { timeout: 60_000, what: `both pages to load: ${output.slice(-300)}` })
        await sleep(3000)  // the engine warns about unused preloads a few seconds after the load
        const warned = output.split('\n').filter((line) => /CRITICAL|-WARNING|CONSOLE (\S+ )?(WARN|ERROR)/.test(line))
        equal(warned, [], 'warnings at start-up')
      } finally {
        try {
          process.kill(-program.pid, 'SIGTERM')
        } catch {
          // Gone already.
        }
        if (program.exitCode === null && program.signalCode === null) await once(program, 'exit')
        fs.rmSync(home, { recursive: true, force: true })
      }
    },
  },
]
