// The rules every UI document meets before it is shown: bounds, ids,
// property types per kind, accessibility and image data.
import { utf8Length } from '@/lib/utf8'
import { decodeBase64Strict } from '../bytes'
import { fail, hasOwn, isObject, asResult, type UiDocument, type UiNode, type UiResult, type UiValue } from './types'
import { MAX_DEPTH } from './read'

export const NODE_KINDS = [
  'col', 'row', 'stack', 'scroll', 'grid', 'split', 'card', 'tabs', 'tab', 'dialog', 'spacer', 'divider', 'text', 'icon',
  'image', 'picture', 'code', 'progress', 'meter', 'badge', 'status', 'kv', 'table', 'list', 'item', 'tree', 'log',
  'empty', 'button', 'toggle', 'check', 'radio', 'select', 'field', 'number', 'slider', 'menu',
] as const

export const ICON_NAMES = [
  'add', 'remove', 'close', 'check', 'edit', 'delete', 'save', 'search', 'settings', 'home', 'folder', 'file', 'document',
  'terminal', 'play', 'pause', 'stop', 'refresh', 'download', 'upload', 'copy', 'undo', 'redo', 'menu', 'more', 'info',
  'warning', 'error', 'help', 'person', 'people', 'lock', 'unlock', 'key', 'clock', 'calendar', 'star', 'heart', 'bell',
  'mail', 'image', 'music', 'chart', 'cloud', 'arrow-up', 'arrow-down', 'arrow-left', 'arrow-right',
] as const

const MAX_NODES = 4_096
const MAX_SHORTCUTS = 64
const KIND = /^[a-z0-9-]{1,32}$/
const ID = /^[A-Za-z0-9_.:-]{1,64}$/
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/
const TEXT_LIMIT = 16_384
const FIELD_VALUE_LIMIT = 32_768
const INTERACTIVE = new Set(['button', 'toggle', 'check', 'radio', 'select', 'field', 'number', 'slider', 'menu'])

const codePoints = (text: string) => [...text].length
const isText = (value: UiValue | undefined): value is string => typeof value === 'string'
const isBlank = (value: UiValue | undefined) => !isText(value) || value.trim() === ''
const isInt = (value: UiValue | undefined, min: number, max: number) =>
  typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max
const isNumber = (value: UiValue | undefined): value is number => typeof value === 'number' && Number.isFinite(value)

/** Checks one node's properties; `bad(name)` fails for the named property. */
type Check = (value: UiValue, bad: () => never, tooMany: () => never) => void

const text: Check = (v, bad) => void (isText(v) || bad())
const bool: Check = (v, bad) => void (typeof v === 'boolean' || bad())
const num: Check = (v, bad) => void (isNumber(v) || bad())
const int = (min: number, max: number): Check => (v, bad) => void (isInt(v, min, max) || bad())
const oneOf = (...values: readonly string[]): Check => (v, bad) => void ((isText(v) && values.includes(v)) || bad())
const shortTexts = (limit: number): Check => (v, bad, tooMany) => {
  if (!Array.isArray(v)) bad()
  const list = v as UiValue[]
  if (list.length > limit) tooMany()
  for (const entry of list) if (!isText(entry) || entry === '' || utf8Length(entry) > 32) bad()
}
const listOf = (limit: number, entry: (value: UiValue) => boolean): Check => (v, bad, tooMany) => {
  if (!Array.isArray(v)) bad()
  if ((v as UiValue[]).length > limit) tooMany()
  for (const item of v as UiValue[]) if (!entry(item)) bad()
}
const objectWith = (required: Record<string, (v: UiValue) => boolean>, optional: Record<string, (v: UiValue) => boolean> = {}) =>
  (value: UiValue): boolean => {
    if (!isObject(value)) return false
    for (const [name, ok] of Object.entries(required)) if (!hasOwn(value, name) || !ok(value[name])) return false
    for (const [name, ok] of Object.entries(optional)) if (hasOwn(value, name) && !ok(value[name])) return false
    return true
  }
const textValue = (v: UiValue) => isText(v)
const boolValue = (v: UiValue) => typeof v === 'boolean'

const COMMON: Record<string, Check> = {
  label: text, alt: text, copy: text,
  hidden: bool, disabled: bool, watch: bool,
  grow: int(0, 12), gap: int(0, 6), pad: int(0, 6),
  align: oneOf('start', 'center', 'end', 'stretch'),
  tone: oneOf('neutral', 'accent', 'good', 'warn', 'bad'),
  hint: (v, bad) => void ((isText(v) && codePoints(v) <= 256) || bad()),
  capture: shortTexts(64),
}

const MAX_TREE_ENTRIES = 2_000
const treeNodes: Check = (v, bad) => {
  let count = 0
  const walk = (entries: UiValue, depth: number) => {
    if (!Array.isArray(entries)) bad()
    if (depth > MAX_DEPTH) fail('bounds', 'a tree nested past 32 levels')
    for (const entry of entries as UiValue[]) {
      if (++count > MAX_TREE_ENTRIES) fail('bounds', 'a tree of more than 2000 entries')
      if (!objectWith({ key: textValue, title: textValue }, { open: boolValue })(entry)) bad()
      const children = (entry as Record<string, UiValue>).children
      if (hasOwn(entry as object, 'children')) walk(children, depth + 1)
    }
  }
  walk(v, 1)
}

const cell = (v: UiValue) => v === null || isText(v) || isNumber(v)
const BY_KIND: Record<string, Record<string, Check>> = {
  scroll: { axis: oneOf('x', 'y', 'both') },
  grid: { cols: int(1, 12) },
  split: { dir: oneOf('h', 'v'), at: (v, bad) => void ((isNumber(v) && v >= 0 && v <= 1) || bad()) },
  card: { title: text },
  tab: { title: text },
  tabs: { value: text },
  dialog: { title: text, open: bool },
  text: { text, style: oneOf('body', 'title', 'heading', 'caption', 'mono', 'label'), wrap: bool },
  icon: { name: oneOf(...ICON_NAMES) },
  image: { w: int(1, 8_192), h: int(1, 8_192), src: text },
  picture: { w: int(1, 640), h: int(1, 480) },
  code: { text, lang: text },
  progress: { value: (v, bad) => void ((isNumber(v) && v >= 0 && v <= 1) || bad()) },
  meter: { value: (v, bad) => void ((isNumber(v) && v >= 0 && v <= 1) || bad()) },
  badge: { text },
  status: { text, state: oneOf('ok', 'warn', 'bad', 'off') },
  kv: { pairs: listOf(200, (v) => Array.isArray(v) && v.length === 2 && v.every(isText)) },
  table: {
    columns: listOf(64, objectWith({ key: textValue }, { title: textValue, align: textValue })),
    rows: listOf(1_000, objectWith({ key: textValue, cells: (v) => Array.isArray(v) && v.length <= 64 && v.every(cell) })),
  },
  item: { title: text, subtitle: text, selected: bool },
  tree: { nodes: treeNodes },
  log: { lines: listOf(500, textValue) },
  empty: { title: text, text },
  button: { text, primary: bool, icon: oneOf(...ICON_NAMES), keys: shortTexts(8) },
  toggle: { text, value: bool },
  check: { text, value: bool },
  radio: { options: listOf(500, objectWith({ value: textValue, text: textValue })), value: text },
  select: { options: listOf(500, objectWith({ value: textValue, text: textValue })), value: text },
  field: { value: text, placeholder: text, multiline: bool, secret: bool, maxlen: int(1, 32_768) },
  number: { value: num, min: num, max: num, step: num },
  slider: { value: num, min: num, max: num, step: num },
  menu: {
    text,
    items: listOf(500, objectWith({ key: textValue, text: textValue }, { disabled: boolValue, copy: textValue })),
  },
}

/** Every text (and object key) within the limit, and nesting within 32 levels. */
function checkSize(value: UiValue, limit: number, level: number) {
  if (level > MAX_DEPTH) fail('bounds', 'a prop nested past 32 levels')
  if (typeof value === 'string') {
    if (utf8Length(value) > limit) fail('bounds', 'a string over 16 KiB')
  } else if (Array.isArray(value)) {
    for (const entry of value) checkSize(entry, limit, level + 1)
  } else if (isObject(value)) {
    for (const key of Object.keys(value)) {
      if (utf8Length(key) > limit) fail('bounds', 'a string over 16 KiB')
      checkSize(value[key], limit, level + 1)
    }
  }
}

function checkProps(node: UiNode) {
  const { k: kind, p } = node
  const own = hasOwn(BY_KIND, kind) ? BY_KIND[kind] : {}
  for (const name of Object.keys(p)) {
    if (utf8Length(name) > 64) fail('prop', 'a prop name over 64 bytes')
    checkSize(p[name], kind === 'field' && name === 'value' ? FIELD_VALUE_LIMIT : TEXT_LIMIT, 1)
    const check = hasOwn(own, name) ? own[name] : hasOwn(COMMON, name) ? COMMON[name] : undefined
    check?.(
      p[name],
      () => fail('prop', `${kind}.${name} is not what it should be`),
      () => fail('bounds', `${kind}.${name} has too many entries`),
    )
  }
  if (INTERACTIVE.has(kind) && isBlank(p.text) && isBlank(p.label)) fail('a11y', `${kind} ${node.id} says neither text nor label`)
  if (kind === 'icon' && !hasOwn(p, 'name')) fail('prop', 'icon.name is not what it should be')
  if (kind === 'image') {
    if (isBlank(p.alt)) fail('a11y', `image ${node.id} has no alt`)
    if (!hasOwn(p, 'src')) fail('image', 'an image needs a src')
    const reason = imageSourceProblem(p.src as string)
    if (reason) fail('image', reason)
  }
}

const SIGNATURES: Record<string, (bytes: Uint8Array) => boolean> = {
  png: (b) => [137, 80, 78, 71, 13, 10, 26, 10].every((byte, i) => b[i] === byte),
  jpeg: (b) => b[0] === 255 && b[1] === 216 && b[2] === 255,
  webp: (b) =>
    b.length >= 12 && String.fromCharCode(...b.subarray(0, 4)) === 'RIFF' && String.fromCharCode(...b.subarray(8, 12)) === 'WEBP',
}
const IMAGE_BYTES = 65_536
const IMAGE_BASE64 = 87_384

/** Why an image source is refused, or null when it is a PNG, JPEG or WebP data URL whose bytes match its type. */
export function imageSourceProblem(src: string): string | null {
  const prefix = 'data:image/'
  if (!src.startsWith(prefix)) return 'src is a data: URL'
  const marker = src.indexOf(';base64,')
  if (marker < 0) return 'src is base64'
  const base64 = src.slice(marker + 8)
  if (base64.length > IMAGE_BASE64) return 'an image over 64 KiB'
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0
  if (base64.length % 4 === 0 && (base64.length / 4) * 3 - padding > IMAGE_BYTES) return 'an image over 64 KiB'
  const bytes = decodeBase64Strict(base64, IMAGE_BYTES)
  if (!bytes) return 'src is base64'
  const subtype = src.slice(prefix.length, marker)
  if (!hasOwn(SIGNATURES, subtype)) return 'an image is png, jpeg or webp'
  return SIGNATURES[subtype](bytes) ? null : "the image's bytes are not what its src says"
}

export function validateUiDocument(doc: UiDocument): UiResult<{ nodes: number; depth: number }> {
  return asResult(() => {
    if (doc.title !== undefined && (codePoints(doc.title) > 128 || CONTROL.test(doc.title))) {
      fail('doc', 'a title is at most 128 characters, none of them control')
    }
    const ids = new Set<string>()
    let nodes = 0
    let deepest = 0
    const walk = (node: UiNode, depth: number) => {
      if (++nodes > MAX_NODES) fail('bounds', 'more than 4096 nodes')
      if (depth > MAX_DEPTH) fail('bounds', 'nested past 32 levels')
      deepest = Math.max(deepest, depth)
      if (!KIND.test(node.k)) fail('node', 'a kind is 1-32 of a-z, 0-9 and -')
      if (!ID.test(node.id)) fail('id', 'an id is 1-64 of A-Z a-z 0-9 _ . : -')
      if (ids.has(node.id)) fail('id', `${node.id} is used twice`)
      ids.add(node.id)
      checkProps(node)
      for (const child of node.c) walk(child, depth + 1)
    }
    walk(doc.root, 1)
    if (doc.focus !== undefined && !ids.has(doc.focus)) fail('missing', 'focus names no node')
    if (doc.keys.length > MAX_SHORTCUTS) fail('bounds', 'more than 64 shortcuts')
    for (const shortcut of doc.keys) {
      const size = utf8Length(shortcut.keys)
      if (size < 1 || size > 32) fail('doc', "a shortcut's keys are 1-32 bytes")
      if (!ids.has(shortcut.node)) fail('missing', 'a shortcut names no node')
    }
    return { nodes, depth: deepest }
  })
}
