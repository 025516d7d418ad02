/**
 * The page-side script interface that the native GTK backend injects into every
 * page as `window.__KESTRUNE__`. This module is the only place that reads it;
 * everything else in the web interface goes through `invoke` and `listen` here
 * or through the typed wrappers built on them. Web tests install a fake of the
 * same object (see ./testing.ts).
 *
 * Shape the native side must provide (all asynchronous calls return promises):
 *
 *   window.__KESTRUNE__ = {
 *     invoke(cmd: string, args?: object): Promise<unknown>
 *         // Runs a native command. Resolves with its JSON result. Rejects with an
 *         // Error whose message is the JSON text of {code, message} (a command's
 *         // own failure), or with that {code, message} object itself, or with an
 *         // Error / text carrying the shell's own message (unknown command,
 *         // undecodable argument). `args` absent means "no arguments".
 *     listen(event: string, handler: (payload: unknown) => void): Promise<number>
 *         // Subscribes to an interface event emitted to this page (any target),
 *         // resolving to a listener id; the handler gets the parsed JSON payload.
 *     unlisten(id: number): void
 *     version(): Promise<string>            // the application's version
 *     window: {
 *       close(): Promise<void>              // close the calling window
 *       isFullscreen(): Promise<boolean>
 *       setFullscreen(on: boolean): Promise<void>
 *     }
 *     openUrl(url: string): Promise<void>   // https only; the native side checks
 *     updater: {
 *       check(): Promise<{ version: string, body?: string } | null>
 *       download(onProgress: (p: UpdateProgress) => void): Promise<void>
 *           // p = { event: 'Started', contentLength?: number }
 *           //   | { event: 'Progress', chunkLength: number } | { event: 'Finished' }
 *       install(): Promise<void>
 *     }
 *     restart(): Promise<void>
 *   }
 */

import type { CommandCall } from './contract'

export type UpdateProgress =
  | { event: 'Started'; contentLength?: number }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' }

export interface UpdateInfo {
  version: string
  body?: string
}

export interface KestruneShell {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): Promise<number>
  unlisten(id: number): void
  version(): Promise<string>
  window: {
    close(): Promise<void>
    isFullscreen(): Promise<boolean>
    setFullscreen(on: boolean): Promise<void>
  }
  openUrl(url: string): Promise<void>
  updater: {
    check(): Promise<UpdateInfo | null>
    download(onProgress: (progress: UpdateProgress) => void): Promise<void>
    install(): Promise<void>
  }
  restart(): Promise<void>
}

declare global {
  interface Window {
    __KESTRUNE__?: KestruneShell
  }
}

/** Removes the one listener it was made for. */
export type Unlisten = () => void

/** The injected interface; read on every use so a test can swap it per test. */
export function shell(): KestruneShell {
  const injected = typeof window === 'undefined' ? undefined : window.__KESTRUNE__
  if (!injected) throw new Error('the kestrune shell interface is not available in this page')
  return injected
}

/**
 * Invokes a native command, with the argument keys the contract lists for it.
 * A command failure rejects with its {code, message} record even when the
 * shell wraps it as an Error carrying the record's JSON text; any other shell
 * failure rejects with its text.
 */
export async function invoke(...[cmd, args]: CommandCall): Promise<unknown> {
  try {
    return await shell().invoke(cmd, args)
  } catch (failure) {
    throw unwrapShellFailure(failure)
  }
}

/** A call that the page's first module started before the rest of the page
 *  was parsed (pages/index/early.ts), handed out once and with the failures
 *  `invoke` gives; nothing when there is none. */
export function takeEarlyCall(cmd: string): Promise<unknown> | undefined {
  const early = (window as { __kestruneEarlyCalls?: Record<string, Promise<unknown> | undefined> })
    .__kestruneEarlyCalls
  const call = early?.[cmd]
  if (!early || !call) return undefined
  delete early[cmd]
  return call.catch((failure: unknown) => {
    throw unwrapShellFailure(failure)
  })
}

/** Listens to an interface event; resolves to the function that stops it. */
export async function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  const api = shell()
  const id = await api.listen(event, handler)
  let listening = true
  return () => {
    if (!listening) return
    listening = false
    api.unlisten(id)
  }
}

function unwrapShellFailure(failure: unknown): unknown {
  if (!(failure instanceof Error)) return failure
  const text = failure.message
  if (text.startsWith('{')) {
    try {
      const parsed: unknown = JSON.parse(text)
      if (typeof parsed === 'object' && parsed !== null && typeof (parsed as { code?: unknown }).code === 'string' && 'message' in parsed) {
        return parsed
      }
    } catch {
      // Not a record: the text itself is the failure.
    }
  }
  return text
}
