// Drives a real desk session with the machine's side of the protocol: byte
// streams in, and the framed messages the session sends decoded back into
// readable records. For the session's own tests.
import { decodeBase64Strict, decodeUtf8Strict, encodeBase64, encodeUtf8 } from '../bytes'
import { createDeskFramer, frameDeskMessage } from '../framer'
import { createDeskSession } from './session'
import type { DeskSession, DeskSessionOptions, TransportState } from './types'

export interface SentMessage {
  win: number
  kind: string
  /** The payload as text (JSON for most kinds, terminal bytes as Latin-1 for key and ptr). */
  body: string | null
  /** Caps fields by name, for a capabilities answer. */
  caps?: Record<string, string>
}

const b64 = (text: string | Uint8Array) => encodeBase64(typeof text === 'string' ? encodeUtf8(text) : text)

/** Desk message bodies as the machine writes them. */
export const machine = {
  capsQuestion: 'caps?;v=2',
  on: (v = 3) => `desk;on;v=${v}`,
  off: 'desk;off',
  refused: (text: string) => `desk;refused;${b64(text)}`,
  apps: (launcher: unknown) => `desk;apps;${b64(JSON.stringify(launcher))}`,
  sync: (windows: unknown[], extra: Record<string, unknown> = {}) =>
    `desk;sync;${b64(JSON.stringify({ schema: 1, windows, ...extra }))}`,
  open: (id: number, kind: string, w: number, h: number, title = '') => `win;${id};open;${kind};${w};${h};${b64(title)}`,
  title: (id: number, title: string) => `win;${id};title;${b64(title)}`,
  close: (id: number) => `win;${id};close`,
  focus: (id: number) => `win;${id};focus`,
  geom: (id: number, x: number, y: number, w: number, h: number, z = 1) => `win;${id};geom;${x};${y};${w};${h};${z}`,
  tty: (id: number, data: string | Uint8Array) => `win;${id};tty;${b64(data)}`,
  fb: (id: number, w: number, h: number, payload: Uint8Array) => `win;${id};fb;${w};${h};${encodeBase64(payload)}`,
  ui: (id: number, version: number, value: unknown) => `win;${id};ui;${b64(Uint8Array.from([version, ...encodeUtf8(JSON.stringify(value))]))}`,
  app: (id: number, record: Record<string, unknown>) => `win;${id};app;${b64(JSON.stringify(record))}`,
  copy: (id: number, text: string, nonce?: string) =>
    `win;${id};copy;${b64(JSON.stringify(nonce === undefined ? { text } : { text, nonce }))}`,
  closing: (id: number, on: boolean) => `win;${id};closing;${on ? 1 : 0}`,
  notify: (id: number, text: string) => `win;${id};notify;${b64(text)}`,
}

/** A one-colour RLE picture of w × h pixels. */
export function solidPicture(w: number, h: number, rgba = [9, 8, 7, 255]): Uint8Array {
  const bytes = [1]
  let left = w * h
  while (left > 0) {
    const run = Math.min(left, 129)
    if (run === 1) bytes.push(0, ...rgba)
    else bytes.push(128 + run - 2, ...rgba)
    left -= run
  }
  return Uint8Array.from(bytes)
}

/** A UI document with a field, for app-interface tests. */
export function uiDocument(over: Record<string, unknown> = {}) {
  return {
    v: 1,
    rev: 1,
    root: { k: 'col', id: 'root', c: [{ k: 'field', id: 'name', p: { value: '', label: 'Name' } }] },
    ...over,
  }
}

export function decodeSent(bytes: Uint8Array): SentMessage[] {
  const framer = createDeskFramer()
  const out: SentMessage[] = []
  for (const item of framer.push(bytes)) {
    if (item.kind !== 'seq') throw new Error('the session sent bytes outside a desk message')
    const text = decodeUtf8Strict(item.body)!
    const fields = text.split(';')
    if (fields[0] === 'caps') {
      const caps = Object.fromEntries(fields.slice(1).map((field) => field.split('=') as [string, string]))
      out.push({ win: 0, kind: 'caps', body: text, caps })
      continue
    }
    const [, win, kind, payload] = fields
    let body: string | null = null
    if (payload !== undefined) {
      const raw = decodeBase64Strict(payload)!
      body = kind === 'key' || kind === 'ptr' ? String.fromCharCode(...raw) : decodeUtf8Strict(raw)
    }
    out.push({ win: Number(win), kind, body })
  }
  return out
}

export interface Harness {
  session: DeskSession
  /** Hands the session console output: desk message bodies (framed here) and plain text. */
  feed(...items: Array<string | { text: string }>): void
  /** Everything sent since the last call. */
  sent(): SentMessage[]
  /** The kinds sent since the last call, "caps" included. */
  kinds(): string[]
  transportState: TransportState
  unsubscribed: boolean
}

export function deskHarness(options: DeskSessionOptions = {}, transportState: TransportState = 'open'): Harness {
  let listener: ((bytes: Uint8Array) => void) | null = null
  let outbox: Uint8Array[] = []
  const harness = {
    transportState,
    unsubscribed: false,
  } as Harness
  const transport = {
    send: (bytes: Uint8Array) => void outbox.push(bytes.slice()),
    onOutput(next: (bytes: Uint8Array) => void) {
      listener = next
      return () => {
        listener = null
        harness.unsubscribed = true
      }
    },
    get state() {
      return harness.transportState
    },
  }
  harness.session = createDeskSession(transport, {
    now: () => Date.now(),
    screenId: '0badcafe',
    screen: () => ({ w: 1280, h: 760, dpr: 2, cell: { w: 7.8, h: 17 }, chrome: null }),
    ...options,
  })
  harness.feed = (...items) => {
    const parts = items.map((item) => (typeof item === 'string' ? frameDeskMessage(encodeUtf8(item)) : encodeUtf8(item.text)))
    const total = parts.reduce((n, part) => n + part.length, 0)
    const bytes = new Uint8Array(total)
    let at = 0
    for (const part of parts) {
      bytes.set(part, at)
      at += part.length
    }
    listener?.(bytes)
  }
  harness.sent = () => {
    const messages = outbox.flatMap(decodeSent)
    outbox = []
    return messages
  }
  harness.kinds = () => harness.sent().map((message) => message.kind)
  return harness
}

/** A session whose desk is on at `level`, with the first caps answer already taken out. */
export function deskOnHarness(level = 3, options: DeskSessionOptions = {}): Harness {
  const harness = deskHarness(options)
  harness.feed(machine.capsQuestion, machine.on(level))
  harness.sent()
  return harness
}
