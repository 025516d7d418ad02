// The machine window's desktop against a fake console: the machine asks for
// the page's capabilities, turns its desk on and opens a terminal and an app;
// the page draws both, and what the user types reaches the machine.
import { check, closeFromPage, equal, INDEX, requestLines, waitFor, waitForOpenConnections } from './common.mjs'

const MACHINES = { machines: [{ service_id: 'svc-desk', label: 'Desk box', state: 'resident', desktop: true }], others: 0 }
const MACHINE_PAGE = 'desktop.html?service=svc-desk&name=Desk%20box&desktop=1'

const b64 = (text) => Buffer.from(text, 'utf8').toString('base64')
/** A desk message as the machine prints it: ESC ] 7777 ; body BEL. */
const desk = (body) => `\x1b]7777;${body}\x07`
const print = (fake, text) => fake.command(`console-out ${b64(text)}`)

const NOTES = {
  v: 1,
  rev: 1,
  ack: 0,
  title: 'Notes',
  root: {
    k: 'col',
    id: 'root',
    c: [
      { k: 'text', id: 'heading', p: { text: 'Shopping list', style: 'title' } },
      { k: 'button', id: 'save', p: { text: 'Save' } },
    ],
  },
}
// Envelope version 1: a whole document as plain JSON.
const envelope = (doc) => Buffer.concat([Buffer.from([1]), Buffer.from(JSON.stringify(doc), 'utf8')]).toString('base64')

/** Every desk message the page has written into the console so far. */
async function pageMessages(fake) {
  const lines = await requestLines(fake, 'machines.console.input')
  const bytes = lines.map((line) => Buffer.from(JSON.parse(line).b64, 'base64').toString('latin1')).join('')
  return [...bytes.matchAll(/\x1b\]7777;([^\x07]*)\x07/g)].map((match) => match[1])
}

/** Runs a script in the page; a failure names the step it belongs to. */
const run = (session, what, script) =>
  session.execute(script).catch((error) => {
    throw new Error(`${what}: ${error.message}`)
  })

const waitForMessage = (fake, test, what) =>
  waitFor(async () => (await pageMessages(fake)).find(test), { what })

/** The text the page shows for each desk window, by kind; undefined while the driver cannot read it. */
const readWindows = async (session) => {
  // Sent as JSON text made in the page: the driver's own reading of a page
  // value in the middle of the desk's first drawing has failed now and then.
  const text = await session
    .execute(`
      return JSON.stringify([...document.querySelectorAll('section.desk-window[data-window-id]')].map((w) => ({
        id: w.dataset.windowId,
        kind: w.dataset.kind,
        text: w.textContent.replace(/\\s+/g, ' ').trim(),
      })))`)
    .catch((error) => {
      if (/Could not parse script result/.test(error.message)) return undefined
      throw new Error(`reading the desk windows: ${error.message}`)
    })
  return text === undefined ? undefined : JSON.parse(text)
}

export const tests = [
  {
    name: "a machine's desk draws its terminal and app windows, and typing reaches the machine",
    async run({ session, fake, harness }) {
      await fake.command(`answer machines.list ${JSON.stringify(MACHINES)}`)
      await fake.command('console console-desk')
      await session.switchToPage(INDEX)
      equal((await harness.launchAgain(['kestrune://machines'])).code, 0, 'exit code of the link launch')
      await waitFor(
        () => run(session, 'opening Desk box', `const b = document.querySelector('button[aria-label="Open Desk box"]'); if (b) b.click(); return b ? true : undefined`),
        { what: 'the Open button of Desk box' },
      )
      const machineWindow = await session.switchToPage(MACHINE_PAGE)

      // The console opens; once its output goes quiet the page asks for the desktop.
      await print(fake, 'Welcome to Desk box\r\n')
      await waitForMessage(fake, (m) => m === `in;0;desktop;${b64('{}')}`, 'the page asking for the desktop')

      await print(fake, desk('caps?;v=2'))
      const caps = await waitForMessage(fake, (m) => m.startsWith('caps;'), 'the capabilities answer')
      check(
        /^caps;v=2;desktop=1;fb=1\.2\.3;ui=1;tty=1;px=\d+x\d+;dpr=[\d.]+;cell=[\d.]+x\d+;chrome=\d+x\d+;clip=[01];close=0;screen=[0-9a-f]{8};vis=1$/.test(caps),
        `capabilities answer: ${caps}`,
      )

      await print(
        fake,
        desk('desk;on;v=3') +
          desk(`win;1;open;tty;80;24;${b64('shell')}`) +
          desk(`win;1;tty;${b64('hello from the machine\r\n$ ')}`) +
          desk(`win;2;open;ui;360;200;${b64('Notes')}`) +
          desk(`win;2;ui;${envelope(NOTES)}`),
      )
      // At level 3 the page answers again, now offering the second UI level and closing.
      await waitForMessage(fake, (m) => m.startsWith('caps;') && m.includes(';ui=2;') && m.includes(';close=1;'), 'the level-3 answer')

      const windows = await waitFor(
        async () => {
          const seen = await readWindows(session)
          if (!seen) return undefined
          const tty = seen.find((w) => w.kind === 'tty')
          const ui = seen.find((w) => w.kind === 'ui')
          return tty?.text.includes('hello from the machine') && ui?.text.includes('Shopping list') ? seen : undefined
        },
        { what: 'the terminal and the Notes window drawn' },
      )
      equal(windows.map((w) => [w.id, w.kind]), [['1', 'tty'], ['2', 'ui']], 'desk windows in opening order')

      // Typing into the terminal goes to window 1 as key input.
      await waitFor(
        () => run(session, "focusing the terminal's input", `
          const input = document.querySelector('section.desk-window[data-window-id="1"] textarea')
          input?.focus()
          return input && document.activeElement === input ? true : undefined`),
        { what: "the terminal's input focused" },
      )
      const press = (value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]
      await session.call('POST', '/actions', {
        actions: [{ type: 'key', id: 'keyboard', actions: [...press('l'), ...press('s'), ...press('\uE007')] }],
      })
      const typed = await waitFor(
        async () => {
          const keys = (await pageMessages(fake))
            .filter((m) => m.startsWith('in;1;key;'))
            .map((m) => Buffer.from(m.slice('in;1;key;'.length), 'base64').toString('latin1'))
            .join('')
          return keys.includes('ls\r') ? keys : undefined
        },
        { what: 'the typed keys at the machine' },
      )
      equal(typed, 'ls\r', 'keys typed into the terminal')

      // A press on the app's button is a UI event of window 2.
      await run(session, "pressing the app's button", `document.querySelector('section.desk-window[data-window-id="2"] [data-ui-id="save"]').click()`)
      const event = await waitForMessage(fake, (m) => m.startsWith('in;2;ui;'), 'the press event')
      equal(JSON.parse(Buffer.from(event.slice('in;2;ui;'.length), 'base64').toString('utf8')), { seq: 1, node: 'save', event: 'press', value: null }, 'press event')

      await closeFromPage(session, machineWindow)
      await waitFor(async () => ((await requestLines(fake, 'machines.console.close')).length ? true : undefined), {
        what: 'the console to close with its window',
      })
      await session.switchToPage(INDEX)
      // Leave the Machines page, so that a later visit loads its list afresh.
      equal((await harness.launchAgain(['kestrune://status'])).code, 0, 'exit code of the link home')
      // The fake service pushes events to its newest connection: once the lanes
      // have gone, later suites' events reach the main window again.
      await waitForOpenConnections(fake, 1)
    },
  },
]
