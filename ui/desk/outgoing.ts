// What the page says to the machine: "in;<window>;<kind>[;<base64 payload>]"
// messages and the capabilities answer, framed for the console's input.
import { concatBytes, encodeBase64, encodeUtf8 } from './bytes'
import { frameDeskMessage } from './framer'
import { quoteDeskJson } from './json'
import type { WindowState } from './messages'

/** Keyboard and pointer bytes travel in pieces of at most this many bytes. */
export const INPUT_PIECE = 16_384

export type DeskOut =
  | { kind: 'key' | 'ptr'; win: number; bytes: Uint8Array }
  | { kind: 'ui'; win: number; json: string }
  | { kind: 'resize'; win: number; w: number; h: number }
  | { kind: 'move'; win: number; x: number; y: number; w: number; h: number }
  | { kind: 'state'; win: number; state: WindowState }
  | { kind: 'focus' | 'close' | 'end'; win: number }
  | { kind: 'launch'; name: string }
  | { kind: 'shell'; cwd?: string }
  | { kind: 'sync' | 'desktop' }
  | { kind: 'paste'; win: number; text: string; more: boolean }
  | { kind: 'copy'; win: number; nonce: string }

const int = (n: number) => String(Math.trunc(n))

/** The payload JSON, written by hand in a fixed key order. */
function payload(message: DeskOut): string | null {
  switch (message.kind) {
    case 'resize':
      return `{"w":${int(message.w)},"h":${int(message.h)}}`
    case 'move':
      return `{"x":${int(message.x)},"y":${int(message.y)},"w":${int(message.w)},"h":${int(message.h)}}`
    case 'state':
      return `{"s":${quoteDeskJson(message.state)}}`
    case 'launch':
      return `{"name":${quoteDeskJson(message.name)}}`
    case 'shell':
      return message.cwd === undefined ? '{}' : `{"cwd":${quoteDeskJson(message.cwd)}}`
    case 'sync':
    case 'desktop':
      return '{}'
    case 'paste':
      return `{"text":${quoteDeskJson(message.text)}${message.more ? ',"more":true' : ''}}`
    case 'copy':
      return `{"nonce":${quoteDeskJson(message.nonce)}}`
    case 'ui':
      return message.json
    default:
      return null
  }
}

const windowOf = (message: DeskOut) => ('win' in message ? message.win : 0)

function frameFields(fields: string[]): Uint8Array {
  return frameDeskMessage(encodeUtf8(fields.join(';')))
}

/**
 * The framed bytes of one outgoing message. Keyboard and pointer input longer
 * than one piece becomes several messages back to back.
 */
export function writeDeskMessage(message: DeskOut): Uint8Array {
  const head = ['in', int(windowOf(message)), message.kind]
  if (message.kind === 'key' || message.kind === 'ptr') {
    const framed: Uint8Array[] = []
    for (let at = 0; at < message.bytes.length; at += INPUT_PIECE) {
      framed.push(frameFields([...head, encodeBase64(message.bytes.subarray(at, at + INPUT_PIECE))]))
    }
    return concatBytes(framed)
  }
  const body = payload(message)
  return frameFields(body === null ? head : [...head, encodeBase64(encodeUtf8(body))])
}

/** What the session knows of the screen when it answers a capabilities question. */
export interface ScreenFacts {
  /** The protocol level the desk runs at (0 before it said). */
  level: number
  visible: boolean
  area?: { w: number; h: number } | null
  dpr?: number
  cell?: { w: number; h: number } | null
  chrome?: { w: number; h: number } | null
  canWriteClipboard: boolean
  readOnly: boolean
  screen: string
}

export interface Caps {
  v: number
  desktop: number
  fb: string
  ui: number
  tty: number
  px?: string
  dpr?: string
  cell?: string
  chrome?: string
  clip: number
  close: number
  screen: string
  vis: number
}

const clamp = (n: number, low: number, high: number) => Math.min(high, Math.max(low, n))
const round4 = (n: number) => Math.round(n * 10_000) / 10_000
const pair = (w: number, h: number) => `${w}x${h}`

export function buildCaps(facts: ScreenFacts): Caps {
  const caps: Caps = {
    v: 2,
    desktop: 1,
    fb: '1.2.3',
    ui: facts.level >= 3 ? 2 : 1,
    tty: 1,
    clip: facts.canWriteClipboard && !facts.readOnly ? 1 : 0,
    close: facts.level >= 3 && !facts.readOnly ? 1 : 0,
    screen: facts.screen,
    vis: facts.visible ? 1 : 0,
  }
  // An invisible page says so and nothing about its size.
  if (!facts.visible) return caps
  const area = facts.area
  if (area && area.w > 0 && area.h > 0) {
    caps.px = pair(clamp(Math.round(area.w), 1, 32_768), clamp(Math.round(area.h), 1, 32_768))
  }
  const dpr = facts.dpr
  caps.dpr = typeof dpr === 'number' && Number.isFinite(dpr) && dpr > 0 ? String(round4(clamp(dpr, 0.0001, 8))) : '1'
  const cell = facts.cell
  if (cell && Number.isFinite(cell.w) && Number.isFinite(cell.h)) {
    caps.cell = pair(clamp(round4(cell.w), 1, 64), clamp(round4(cell.h), 1, 64))
  }
  const chromeSide = (n: number) => (Number.isFinite(n) ? clamp(Math.round(n), 0, 1024) : 0)
  caps.chrome = facts.chrome ? pair(chromeSide(facts.chrome.w), chromeSide(facts.chrome.h)) : '2x34'
  return caps
}

const CAPS_ORDER = ['v', 'desktop', 'fb', 'ui', 'tty', 'px', 'dpr', 'cell', 'chrome', 'clip', 'close', 'screen', 'vis'] as const

/** The capabilities answer as its message text. */
export function capsText(caps: Caps): string {
  const fields = ['caps']
  for (const name of CAPS_ORDER) {
    const value = caps[name]
    if (value !== undefined) fields.push(`${name}=${value}`)
  }
  return fields.join(';')
}

export function writeCaps(caps: Caps): Uint8Array {
  return frameDeskMessage(encodeUtf8(capsText(caps)))
}

/** Eight lower-case hexadecimal digits from a cryptographic source when there is one. */
export function newScreenId(): string {
  const bytes = new Uint8Array(4)
  if (globalThis.crypto?.getRandomValues) globalThis.crypto.getRandomValues(bytes)
  else for (let i = 0; i < 4; i++) bytes[i] = Math.floor(Math.random() * 256)
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')
}
