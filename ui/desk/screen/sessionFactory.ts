// Where the desk screen gets its session from: the real one by default, a
// stand-in when a test or a host provides another.
import type { InjectionKey } from 'vue'
import { createDeskSession } from '../session'
import type { DeskSession, DeskSessionOptions, DeskTransport } from '../session/types'

export type DeskSessionFactory = (transport: DeskTransport, options: DeskSessionOptions) => DeskSession

export const DESK_SESSION_FACTORY: InjectionKey<DeskSessionFactory> = Symbol('desk session factory')

export const defaultSessionFactory: DeskSessionFactory = (transport, options) => createDeskSession(transport, options)

/** What debug mode puts on the page for looking at a live desk from the console. */
export interface DeskDebugGlobal {
  stats: () => Record<string, unknown>
  session: DeskSession
}

declare global {
  interface Window {
    __vrenkDesk?: DeskDebugGlobal
  }
}
