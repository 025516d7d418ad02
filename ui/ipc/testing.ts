// A controllable stand-in for the injected shell interface, for web tests only.
// Every store and component test installs one and drives the real command and
// event layer through it: script a command's answer, fail it, hold it open,
// emit events, and read back what was invoked.
import type { KestruneShell, UpdateInfo } from './shell'
import type { UiError } from './errors'

export interface InvokedCall {
  cmd: string
  args: Record<string, unknown> | undefined
}

type Answer = (args: Record<string, unknown> | undefined) => unknown

export interface FakeShell extends KestruneShell {
  /** Every invocation, in order. */
  readonly calls: InvokedCall[]
  /** Answers `cmd` with a value, or with what `answer` returns (a promise holds the call open). */
  reply(cmd: string, answer: unknown): FakeShell
  replyWith(cmd: string, answer: Answer): FakeShell
  /** Fails `cmd` the way the native side does: a record travels as its JSON text. */
  fail(cmd: string, failure: UiError | string): FakeShell
  /** Delivers an event to every listener of it. */
  emit(event: string, payload: unknown): void
  listenerCount(event: string): number
  callsOf(cmd: string): InvokedCall[]
  setVersion(version: string | Error): void
  readonly openedUrls: string[]
}

/** A promise with its settle functions, to hold a scripted answer open. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

export function createFakeShell(): FakeShell {
  const answers = new Map<string, Answer>()
  const listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>()
  const calls: InvokedCall[] = []
  const openedUrls: string[] = []
  let nextListenerId = 1
  let version: string | Error = '0.0.0-test'
  let fullscreen = false

  const fake: FakeShell = {
    calls,
    openedUrls,
    async invoke(cmd, args) {
      calls.push({ cmd, args })
      const answer = answers.get(cmd)
      // An unscripted command fails with the shell's own text for unknown names.
      if (!answer) throw new Error(`Command ${cmd} not found`)
      return await answer(args)
    },
    async listen(event, handler) {
      const id = nextListenerId++
      listeners.set(id, { event, handler })
      return id
    },
    unlisten(id) {
      listeners.delete(id)
    },
    async version() {
      if (version instanceof Error) throw version
      return version
    },
    window: {
      async close() {},
      async isFullscreen() {
        return fullscreen
      },
      async setFullscreen(on) {
        fullscreen = on
      },
    },
    async openUrl(url) {
      openedUrls.push(url)
    },
    updater: {
      async check(): Promise<UpdateInfo | null> {
        return null
      },
      async download() {},
      async install() {},
    },
    async restart() {},

    reply(cmd, answer) {
      answers.set(cmd, () => answer)
      return fake
    },
    replyWith(cmd, answer) {
      answers.set(cmd, answer)
      return fake
    },
    fail(cmd, failure) {
      const text = typeof failure === 'string' ? failure : JSON.stringify(failure)
      answers.set(cmd, () => {
        throw new Error(text)
      })
      return fake
    },
    emit(event, payload) {
      for (const entry of [...listeners.values()]) if (entry.event === event) entry.handler(payload)
    },
    listenerCount(event) {
      return [...listeners.values()].filter((entry) => entry.event === event).length
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd)
    },
    setVersion(value) {
      version = value
    },
  }
  return fake
}

/** Installs a fresh fake as the page's shell interface and returns it. */
export function installFakeShell(): FakeShell {
  const fake = createFakeShell()
  window.__KESTRUNE__ = fake
  return fake
}

export function removeFakeShell(): void {
  delete window.__KESTRUNE__
}

/** Lets every settled promise run its continuations. */
export async function flushPromises(): Promise<void> {
  for (let i = 0; i < 50; i++) await Promise.resolve()
}
