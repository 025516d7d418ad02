// Starts what the whole-program tests drive and always tears it down: the fake
// service, the program in automation mode (its inspector on a private port),
// and WebKitWebDriver attached to it. Each run gets a private HOME and runtime
// directory, so it shares nothing with the user's own instance or another run.
import { spawn } from 'node:child_process'
import { once } from 'node:events'
import fs from 'node:fs'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'
import { fileURLToPath } from 'node:url'
import { Session, driverReady, waitFor } from './webdriver.mjs'

const START_TIMEOUT_MS = 60_000
const FAKE_ANSWER_TIMEOUT_MS = 70_000
const STOP_GRACE_MS = 3_000

// System tools the program runs that the tests replace with recording stand-ins.
const FAKE_TOOLS = ['pkexec', 'systemctl']

/** A TCP port nothing listens on right now. */
async function freePort() {
  const server = net.createServer()
  server.listen(0, '127.0.0.1')
  await once(server, 'listening')
  const { port } = server.address()
  server.close()
  await once(server, 'close')
  return port
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1')
    socket.once('connect', () => {
      socket.destroy()
      resolve(true)
    })
    socket.once('error', () => resolve(false))
  })
}

/** The fake service program, driven by one command line and one answer line at a time. */
class FakeServiceProcess {
  static async start(binary, logFile) {
    const child = spawn(binary, [], { stdio: ['pipe', 'pipe', fs.openSync(logFile, 'a')] })
    const fake = new FakeServiceProcess(child)
    const first = await fake.nextLine(START_TIMEOUT_MS)
    if (!first.startsWith('ready ')) throw new Error(`the fake service did not start: ${first}`)
    fake.dir = first.slice('ready '.length)
    return fake
  }

  constructor(child) {
    this.child = child
    this.lines = []
    this.waiting = []
    this.exited = false
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const waiter = this.waiting.shift()
      if (waiter) waiter(line)
      else this.lines.push(line)
    })
    child.on('exit', () => {
      this.exited = true
      for (const waiter of this.waiting.splice(0)) waiter('error: the fake service ended')
    })
    this.queue = Promise.resolve()
  }

  nextLine(timeout) {
    if (this.lines.length) return Promise.resolve(this.lines.shift())
    if (this.exited) return Promise.resolve('error: the fake service ended')
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the fake service did not answer')), timeout)
      this.waiting.push((line) => {
        clearTimeout(timer)
        resolve(line)
      })
    })
  }

  /** Sends one command; resolves with the text after "ok", rejects with the error line. */
  command(line) {
    const run = async () => {
      this.child.stdin.write(line + '\n')
      const answer = await this.nextLine(FAKE_ANSWER_TIMEOUT_MS)
      if (answer === 'ok' || answer.startsWith('ok ')) return answer.slice(3)
      throw new Error(`fake service: ${line.split(' ')[0]}: ${answer}`)
    }
    // One command at a time, so answers pair with their commands.
    const result = this.queue.then(run, run)
    this.queue = result.catch(() => {})
    return result
  }

  /** Pushes one service line (an event) to the connected program. */
  send(value) {
    return this.command(`send ${JSON.stringify(value)}`)
  }

  /** Ends it; on a normal end it removes its directory itself. */
  async stop() {
    if (this.exited) return
    const exited = once(this.child, 'exit')
    this.child.stdin.end()  // end of input ends it
    const timer = setTimeout(() => this.child.kill('SIGKILL'), STOP_GRACE_MS)
    await exited
    clearTimeout(timer)
  }
}

/** Ends a process group: TERM, then KILL after a grace period. */
async function stopGroup(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return
  const exited = once(child, 'exit')
  try {
    process.kill(-child.pid, 'SIGTERM')
  } catch {
    return
  }
  const timer = setTimeout(() => {
    try {
      process.kill(-child.pid, 'SIGKILL')
    } catch {
      // Gone already.
    }
  }, STOP_GRACE_MS)
  await exited
  clearTimeout(timer)
}

export class Harness {
  constructor(build) {
    this.build = build
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-e2e-'))
    this.logs = {
      program: path.join(this.root, 'program.log'),
      driver: path.join(this.root, 'driver.log'),
      fake: path.join(this.root, 'fake-service.log'),
    }
    this.children = []
    // The program runs from a copy with the companion programs' stand-ins
    // beside it, and finds the fake system tools first on its PATH.
    this.app = path.join(this.root, 'app', 'kestrune')
    this.toolDir = path.join(this.root, 'bin')
    this.toolLog = path.join(this.root, 'tools.log')
  }

  /** The program's copy, its companions and the fake tools. */
  layOut() {
    const fakeTools = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fake-tools')
    fs.mkdirSync(path.dirname(this.app), { recursive: true, mode: 0o755 })
    try {
      fs.linkSync(path.join(this.build, 'kestrune'), this.app)
    } catch {
      fs.copyFileSync(path.join(this.build, 'kestrune'), this.app)
    }
    fs.copyFileSync(path.join(fakeTools, 'kestrune-meshd'), path.join(path.dirname(this.app), 'kestrune-meshd'))
    fs.chmodSync(path.join(path.dirname(this.app), 'kestrune-meshd'), 0o755)
    fs.mkdirSync(this.toolDir, { recursive: true })
    for (const tool of FAKE_TOOLS) fs.symlinkSync(path.join(fakeTools, 'record-tool'), path.join(this.toolDir, tool))
    fs.writeFileSync(this.toolLog, '')
  }

  /** The calls of one fake tool so far, each as its list of arguments. */
  toolCalls(tool) {
    return fs
      .readFileSync(this.toolLog, 'utf8')
      .split('\n')
      // The tool writes its line in pieces: one still being written has no line end yet.
      .slice(0, -1)
      .map((line) => line.split('\t'))
      .filter(([name]) => name === tool)
      .map(([, ...args]) => args)
  }

  /** The program's environment: only what a desktop start needs, plus the test's own settings. */
  environment(extra = {}) {
    const home = path.join(this.root, 'home')
    const keep = ['PATH', 'DISPLAY', 'XAUTHORITY', 'DBUS_SESSION_BUS_ADDRESS', 'LANG', 'LC_ALL']
    const env = {}
    for (const name of keep) if (process.env[name] !== undefined) env[name] = process.env[name]
    return {
      ...env,
      PATH: `${this.toolDir}:${env.PATH ?? '/usr/bin:/bin'}`,
      KESTRUNE_E2E_TOOL_LOG: this.toolLog,
      HOME: home,
      XDG_RUNTIME_DIR: this.fake.dir,  // the fake service's socket lives here
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      KESTRUNE_PAIRING_SECRET: 'e2e-pairing-secret',
      // Everything the program logs, so that suites can check what it must never log.
      KESTRUNE_LOG: 'trace',
      NO_COLOR: '1',
      NO_AT_BRIDGE: '1',  // no accessibility bus to start
      ...extra,
    }
  }

  spawnLogged(binary, args, env, logFile) {
    const out = fs.openSync(logFile, 'a')
    // A group of its own, so the program's web processes end with it.
    const child = spawn(binary, args, { env, stdio: ['ignore', out, out], detached: true })
    fs.closeSync(out)
    this.children.push(child)
    return child
  }

  async start() {
    const inspectorPort = await this.startProgram('WEBKIT_INSPECTOR_SERVER')

    const driverPort = await freePort()
    this.driverBase = `http://127.0.0.1:${driverPort}`
    this.driver = this.spawnLogged(
      'WebKitWebDriver',
      [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`],
      { PATH: process.env.PATH },
      this.logs.driver,
    )
    await waitFor(async () => this.assertRunning(this.driver, 'the driver') && driverReady(this.driverBase), {
      timeout: START_TIMEOUT_MS,
      what: 'the driver',
    })
    this.session = await Session.create(this.driverBase)
    return this.session
  }

  /**
   * The fake service and the program with its pages open to WebKit's HTTP
   * inspector rather than to a WebDriver session (the two cannot be had
   * together): for what only the inspector tells, such as the JavaScript heap.
   * Gives the inspector's address.
   */
  async startInspectable() {
    const port = await this.startProgram('WEBKIT_INSPECTOR_HTTP_SERVER')
    return `127.0.0.1:${port}`
  }

  /** The fake service, and the program with its inspector (`variable` names which kind) on a free port; the port. */
  async startProgram(variable) {
    const inspectorPort = await freePort()
    await this.startDesktop(['--automation'], { KESTRUNE_AUTOMATION: '1', [variable]: `127.0.0.1:${inspectorPort}` })
    await waitFor(async () => this.assertRunning(this.program, 'the program') && portOpen(inspectorPort), {
      timeout: START_TIMEOUT_MS,
      what: "the program's inspector port",
    })
    return inspectorPort
  }

  /**
   * The fake service, and the program started as from a desktop: without
   * `args` and `extra` settings, no automation and no inspector, so nothing
   * tells when its page is ready.
   */
  async startDesktop(args = [], extra = {}) {
    fs.mkdirSync(path.join(this.root, 'home'), { recursive: true })
    this.layOut()
    this.fake = await FakeServiceProcess.start(path.join(this.build, 'tests/fake_service'), this.logs.fake)
    this.program = this.spawnLogged(this.app, args, this.environment(extra), this.logs.program)
  }

  assertRunning(child, name) {
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`${name} ended (${child.exitCode ?? child.signalCode}); see ${this.root}`)
    }
    return true
  }

  /**
   * Launches the program again with `args` and waits for it to end; its exit
   * code and output. Without `env` it gets a desktop start's environment (no
   * automation).
   */
  async launchAgain(args, { env = {}, timeout = 10_000 } = {}) {
    const child = spawn(this.app, args, {
      env: this.environment(env),
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    })
    this.children.push(child)
    let output = ''
    child.stdout.on('data', (chunk) => (output += chunk))
    child.stderr.on('data', (chunk) => (output += chunk))
    const timer = setTimeout(() => child.kill('SIGKILL'), timeout)
    const [code, signal] = await once(child, 'exit')
    clearTimeout(timer)
    fs.appendFileSync(this.logs.program, output)
    return { code, signal, output }
  }

  /** The last lines of each log, for a failure report. */
  logTails(lines = 30) {
    return Object.entries(this.logs)
      .map(([name, file]) => {
        const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trimEnd().split('\n') : []
        return `--- ${name} log (last ${lines} lines)\n${text.slice(-lines).join('\n')}`
      })
      .join('\n')
  }

  /** Ends everything this harness started; safe to call more than once. */
  async stop({ keepFiles = false } = {}) {
    if (this.session) {
      const session = this.session
      this.session = null
      // Ending the session closes the windows; a stuck driver is killed below.
      await Promise.race([session.delete().catch(() => {}), new Promise((r) => setTimeout(r, STOP_GRACE_MS))])
    }
    await Promise.all(this.children.map(stopGroup))
    if (this.fake) {
      await this.fake.stop()
      // The program's runtime files live there too; gone even after a killed fake.
      fs.rmSync(this.fake.dir, { recursive: true, force: true })
    }
    if (!keepFiles) fs.rmSync(this.root, { recursive: true, force: true })
    this.stopped = true
  }

  /** Last resort on an abrupt exit: no waiting, just signals and removing the files. */
  killNow() {
    if (this.stopped) return
    this.stopped = true
    for (const child of this.children) {
      // An ended group's id may belong to someone else by now.
      if (child.exitCode !== null || child.signalCode !== null) continue
      try {
        process.kill(-child.pid, 'SIGKILL')
      } catch {
        // Gone already.
      }
    }
    if (this.fake) {
      if (!this.fake.exited) this.fake.child.kill('SIGKILL')
      fs.rmSync(this.fake.dir, { recursive: true, force: true })
    }
    fs.rmSync(this.root, { recursive: true, force: true })
  }
}
