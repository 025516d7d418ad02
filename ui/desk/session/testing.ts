// A stand-in desk session for component tests: reactive state the test sets up,
// and every call recorded. Tests of the real session use createDeskSession.
import { reactive } from 'vue'
import type { Frame } from '../framebuffer'
import type { UiDocument } from '../uidoc/types'
import { blankWindowRecord } from './core'
import type { DeskSession, DeskState, DeskWindowRecord } from './types'

export interface FakeDeskSession extends DeskSession {
  calls: Array<[string, ...unknown[]]>
  callsOf(name: string): unknown[][]
  frames: Map<number, Frame>
  documents: Map<number, UiDocument>
  /** Hands bytes to the window's terminal subscribers. */
  emitTty(id: number, bytes: Uint8Array): void
  readOnly: boolean
}

export function deskWindow(fields: Partial<DeskWindowRecord> & Pick<DeskWindowRecord, 'id' | 'kind'>): DeskWindowRecord {
  return { ...blankWindowRecord(fields.id, fields.kind, 1, fields.id), ...fields }
}

export function fakeDeskSession(state: Partial<DeskState> = {}, overrides: Partial<DeskSession> = {}): FakeDeskSession {
  const calls: Array<[string, ...unknown[]]> = []
  const subscribers = new Map<number, Set<(bytes: Uint8Array) => void>>()
  const frames = new Map<number, Frame>()
  const documents = new Map<number, UiDocument>()
  const record =
    <T>(name: string, result?: (...args: unknown[]) => T) =>
    (...args: unknown[]) => {
      calls.push([name, ...args])
      return result?.(...args) as T
    }

  const session = {
    calls,
    frames,
    documents,
    readOnly: false,
    callsOf: (name: string) => calls.filter(([called]) => called === name).map(([, ...args]) => args),
    emitTty(id: number, bytes: Uint8Array) {
      for (const listener of subscribers.get(id) ?? []) listener(bytes)
    },
    state: reactive<DeskState>({
      on: true,
      level: 3,
      r2: true,
      answered: true,
      refused: null,
      focus: null,
      windows: {},
      launcher: null,
      toasts: [],
      opening: [],
      settings: null,
      ...state,
    }),
    desktopRev: 0,
    receive: record('receive'),
    settled: async () => {},
    picture: (id: number) => frames.get(id) ?? null,
    document: (id: number) => documents.get(id) ?? null,
    displayValue: (_id: number, _node: string, value: unknown) => value,
    subscribeTty(id: number, listener: (bytes: Uint8Array) => void) {
      calls.push(['subscribeTty', id])
      let set = subscribers.get(id)
      if (!set) subscribers.set(id, (set = new Set()))
      set.add(listener)
      return () => set!.delete(listener)
    },
    modes: () => null,
    readonly: () => session.readOnly,
    chrome: () => ({ w: 2, h: 34 }),
    visibilityChanged: record('visibilityChanged'),
    attention: record('attention'),
    sharedSeen: () => false,
    openDesktop: record('openDesktop'),
    resumed: record('resumed'),
    answerCaps: record('answerCaps'),
    screenChanged: record('screenChanged'),
    dismissToast: record('dismissToast'),
    say: record('say'),
    stats: () => ({}),
    mark: () => {},
    leaving: record('leaving'),
    dispose: record('dispose'),
    key: record('key', () => true),
    pointer: record('pointer', () => true),
    uiEvent: record('uiEvent'),
    focus: record('focus'),
    move: record('move'),
    setState: record('setState'),
    close: record('close'),
    closeAnyway: record('closeAnyway'),
    uiLevel: () => (session.state.r2 ? 2 : 1),
    resize: record('resize'),
    holdResize: record('holdResize'),
    launch: record('launch'),
    shell: record('shell'),
    sync: record('sync'),
    clipboardFor: () => ({ copy: false, paste: false }),
    canWriteClipboard: () => true,
    requestCopy: record('requestCopy', () => true),
    paste: record('paste', () => 'sent'),
    copyText: record('copyText'),
    copySelection: record('copySelection'),
    terminalClipboard: (id: number) => (data: string) => {
      calls.push(['terminalClipboard', id, data])
      return true
    },
    sendKey: record('sendKey'),
    ...overrides,
  } as FakeDeskSession
  return session
}
