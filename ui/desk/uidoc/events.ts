// What goes back to the app: UI event records with bounded values, and the
// key rules for the document's shortcuts and captures.
import { utf8Length } from '@/lib/utf8'
import { writeDeskJson } from '../json'
import type { UiNode, UiValue } from './types'

const VALUE_LIMIT = 32_768

/** The size of one code point inside a JSON string literal. */
function quotedSize(point: string): number {
  const code = point.codePointAt(0)!
  if (point === '"' || point === '\\' || point === '\n' || point === '\r' || point === '\t') return 2
  if (code < 0x20) return 6
  return utf8Length(point)
}

/** The longest start of `text` whose quoted form fits `limit` bytes. */
function cutQuoted(text: string, limit: number): string {
  let size = 2
  let end = 0
  for (const point of text) {
    size += quotedSize(point)
    if (size > limit) return text.slice(0, end)
    end += point.length
  }
  return text
}

const quotedLength = (text: string) => {
  let size = 2
  for (const point of text) size += quotedSize(point)
  return size
}

/** Keeps an event's value within what the app takes: texts cut, lists shortened. */
export function trimUiValue(value: UiValue): UiValue {
  if (typeof value === 'string') return cutQuoted(value, VALUE_LIMIT)
  if (!Array.isArray(value)) return value
  const kept: UiValue[] = []
  let size = 2
  for (const entry of value) {
    const item = typeof entry === 'string' ? cutQuoted(entry, VALUE_LIMIT - 2) : entry
    const itemSize = typeof item === 'string' ? quotedLength(item) : utf8Length(writeDeskJson(item))
    const next = size + itemSize + (kept.length > 0 ? 1 : 0)
    if (next > VALUE_LIMIT) break
    kept.push(item)
    size = next
  }
  return kept
}

export function writeUiEvent(seq: number, node: string, event: string, value: UiValue | undefined): string {
  return writeDeskJson({ seq, node, event, value: trimUiValue(value ?? null) })
}

export interface UiKeyEvent {
  key: string
  code: string
  ctrlKey: boolean
  altKey: boolean
  shiftKey: boolean
  metaKey: boolean
}

const ARROWS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'])

/** Keys kept for moving between the desk's areas. */
export function isReservedKey(event: UiKeyEvent): boolean {
  if (event.key === 'F6' && !event.ctrlKey && !event.altKey && !event.metaKey) return true
  return event.ctrlKey && event.altKey && ARROWS.has(event.key)
}

export function matchesShortcut(shortcut: string, event: UiKeyEvent): boolean {
  if (isReservedKey(event)) return false
  const parts = shortcut.split('+').map((part) => part.trim().toLowerCase())
  const key = parts.pop()!
  const wanted = { ctrl: false, alt: false, shift: false, meta: false }
  for (const part of parts) {
    if (part === 'ctrl') wanted.ctrl = true
    else if (part === 'alt') wanted.alt = true
    else if (part === 'shift') wanted.shift = true
    else if (part === 'meta' || part === 'cmd') wanted.meta = true
    else return false
  }
  if (wanted.ctrl !== event.ctrlKey || wanted.alt !== event.altKey || wanted.shift !== event.shiftKey || wanted.meta !== event.metaKey) {
    return false
  }
  const code = event.code.toLowerCase()
  return key === event.key.toLowerCase() || key === code || `key${key}` === code
}

export function matchesCapture(capture: string, event: UiKeyEvent): boolean {
  if (capture === '*' || isReservedKey(event)) return false
  if ([...capture].length === 1) return event.key === capture && !event.ctrlKey && !event.altKey && !event.metaKey
  return matchesShortcut(capture, event)
}

const UNNAMED = new Set([
  '', 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn', 'FnLock', 'CapsLock', 'NumLock',
  'ScrollLock', 'Symbol', 'SymbolLock', 'Dead', 'Process', 'Unidentified', 'Compose', 'Tab',
])

/** The name a wildcard capture sends for a key, or null for keys that are not the app's to take. */
export function captureKeyName(event: UiKeyEvent): string | null {
  if (UNNAMED.has(event.key) || isReservedKey(event)) return null
  const single = [...event.key].length === 1
  const letterOrDigit = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(event.code)
  const base = letterOrDigit ? (letterOrDigit[1] ?? letterOrDigit[2]) : single ? event.key.toUpperCase() : ''
  // Copy, paste and cut stay with the page.
  if ((event.ctrlKey || event.metaKey) && !event.altKey && ['C', 'V', 'X'].includes(base)) return null
  const held = event.ctrlKey || event.altKey || event.metaKey
  let key: string
  let withShift = event.shiftKey
  if (event.key === ' ') key = 'Space'
  else if (single && held) key = base
  else if (single) {
    key = event.key
    withShift = false
  } else key = event.key
  const parts = [event.ctrlKey && 'Ctrl', event.altKey && 'Alt', withShift && 'Shift', event.metaKey && 'Meta', key]
  const name = parts.filter(Boolean).join('+')
  return utf8Length(name) > 32 ? null : name
}

const WRAPPERS = new Set(['list', 'col', 'stack', 'card', 'grid'])
const MAX_DESCENTS = 32

/** The ids focus moves between inside a node, looking through single wrappers. */
export function focusStops(node: UiNode): string[] {
  let current = node
  for (let descents = 0; descents <= MAX_DESCENTS; descents++) {
    const shown = current.c.filter((child) => child.p.hidden !== true)
    const only = shown.length === 1 ? shown[0] : null
    if (!only || !WRAPPERS.has(only.k) || only.c.length === 0) return shown.map((child) => child.id)
    current = only
  }
  return []
}
