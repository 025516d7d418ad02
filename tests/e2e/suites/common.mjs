// Helpers shared by the whole-program tests: assertions and readers of the
// main window's frame. A suite file exports `tests`: [{ name, async run({ session, fake, harness }) }].
import { execFile } from 'node:child_process'
import { isDeepStrictEqual, promisify } from 'node:util'
import { waitFor } from '../webdriver.mjs'

export { waitFor }

/** The raw request lines of one operation that the fake service received, in order. */
export async function requestLines(fake, op) {
  return JSON.parse(await fake.command(`request-lines ${op}`))
}

/** A request line with its id replaced by "ID", for comparing exact lines. */
export const withoutId = (line) => line.replace(/"id":"[^"]*"/, '"id":"ID"')

export const INDEX = 'index.html'
export const APPROVAL = 'approval.html'

export class AssertionError extends Error {}

export function check(condition, message) {
  if (!condition) throw new AssertionError(message)
}

export function equal(actual, expected, what) {
  check(isDeepStrictEqual(actual, expected), `${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`)
}

/** What the main window's frame shows; null until the frame is mounted (its ready marker). */
export const readFrame = (session) =>
  session.execute(`
    const strip = document.querySelector('[data-bridge-state]')
    const stage = document.querySelector('main[data-page]')
    if (!strip || !stage) return null
    const button = [...strip.querySelectorAll('button')].find((b) => /access/.test(b.textContent))
    return {
      bridgeState: strip.dataset.bridgeState,
      stripText: strip.textContent.replace(/\\s+/g, ' ').trim(),
      killSwitchEnabled: button ? button.getAttribute('aria-disabled') !== 'true' : null,
      page: stage.dataset.page,
      heading: stage.querySelector('h1')?.textContent.trim() ?? null,
      railItems: document.querySelectorAll('nav.y-sidebar .y-sidebar__item').length,
      railCurrent: document.querySelector('nav.y-sidebar .y-sidebar__item[data-current]')?.textContent.trim() ?? null,
    }`)

/**
 * Closes the window `handle` (the current one) from its own page and waits
 * until the driver no longer lists it. The close runs after the script has
 * returned; should the window go before the driver has the script's result
 * all the same, the driver reports an error for the script, and whether the
 * window went decides.
 */
export async function closeFromPage(session, handle) {
  let failure
  await session.execute(`setTimeout(() => window.__KESTRUNE__.window.close(), 0)`).catch((error) => (failure = error))
  await waitFor(async () => !(await session.handles()).includes(handle), {
    what: `the window to close${failure ? ` (the closing script: ${failure.message})` : ''}`,
  })
}

/**
 * The lines of a program log that the toolkit wrote as a warning or critical,
 * or that a page's console wrote above a plain message. The console writes
 * "CONSOLE WARN …" for page code and "CONSOLE JS ERROR …" for what the engine
 * reports; an unhandled rejection has no source before it.
 */
export const toolkitNoise = (text) =>
  text
    .split('\n')
    .filter((line) => /^\([^)]*\): [A-Za-z-]+-(CRITICAL|WARNING) \*\*/.test(line) || /(^| )CONSOLE ([A-Z]+ )?(WARN|ERROR) /.test(line))

/** Waits until the fake service has no more than `count` connections open: lanes of closed windows have gone. */
export const waitForOpenConnections = (fake, count) => fake.command(`wait-open ${count} 30000`)

/** The X window of the main window. */
export async function mainWindowId() {
  const { stdout } = await promisify(execFile)('xdotool', ['search', '--onlyvisible', '--name', '^kestrune$'])
  return stdout.trim().split('\n')[0]
}

// The main window's least width.
export const NARROWEST = 720

/** Runs `body` with the main window `width` pixels wide, then gives it back its size. */
export async function withMainWindowWidth(session, width, body) {
  const window = await mainWindowId()
  const size = await session.execute('return [innerWidth, innerHeight]')
  const resize = async ([w, h]) => {
    await promisify(execFile)('xdotool', ['windowsize', window, String(w), String(h)])
    await waitFor(() => session.execute(`return innerWidth === ${w}`), { what: `the page ${w} pixels wide` })
  }
  await resize([width, size[1]])
  try {
    return await body()
  } finally {
    await resize(size)
  }
}

export async function waitForFrame(session, accept, what, timeout = 30_000) {
  return waitFor(async () => {
    const frame = await readFrame(session)
    return frame && accept(frame) ? frame : undefined
  }, { timeout, what })
}

// The harness runs the program from a copy with a stand-in `kestrune-meshd`
// beside it, and puts recording stand-ins of `pkexec` and `systemctl` first on
// its PATH: `harness.toolCalls('pkexec')` lists each call's arguments, and
// `harness.app` is the program's path.
