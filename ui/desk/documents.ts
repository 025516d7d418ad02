// The JSON documents desk messages carry: the launcher (apps to open) and the
// window tree with the desk's settings. Both are read with the strict reader
// and its depth limit, and bounded: a machine cannot make the page hold more
// than these caps allow.
import { decodeBase64Strict, decodeUtf8Strict } from './bytes'
import { readDeskJson, type DeskJson } from './json'
import type { WindowKind, WindowState } from './messages'

export interface LauncherItem {
  name: string
  title: string
  summary?: string
  kind?: string
  icon?: string
}
export interface LauncherGroup {
  name: string
  items: LauncherItem[]
}
export interface Launcher {
  schema: 1
  groups: LauncherGroup[]
}

export interface DeskSettings {
  autostart: boolean
  wallpaper: 'dusk' | 'grid' | 'plain' | 'rain'
  dock: 'left' | 'bottom'
  restore: boolean
}

export interface TreeWindow {
  id: number
  kind: WindowKind
  title: string
  app: string
  x: number
  y: number
  w: number
  h: number
  z: number
  state: WindowState
  cols: number
  rows: number
}

export interface WindowTree {
  schema: 1
  focus: number | null
  windows: TreeWindow[]
  settings: DeskSettings | null
}

type JsonObject = { [key: string]: DeskJson }

const isObject = (value: unknown): value is JsonObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

/** Keeps the first `n` code points. */
export function cutCodePoints(text: string, n: number): string {
  if (text.length <= n) return text
  const points = Array.from(text)
  return points.length <= n ? text : points.slice(0, n).join('')
}

function readDocument(bytes: Uint8Array): JsonObject | null {
  const text = decodeUtf8Strict(bytes)
  if (text === null) return null
  try {
    const value = readDeskJson(text)
    return isObject(value) && value.schema === 1 ? value : null
  } catch {
    return null
  }
}

const PNG_PREFIX = 'data:image/png;base64,'
const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10]

/** A PNG data URL of 8 to 16,384 bytes that begins with the PNG signature; nothing otherwise. */
export function checkPngIcon(text: unknown): string | null {
  if (typeof text !== 'string' || !text.startsWith(PNG_PREFIX)) return null
  const data = text.slice(PNG_PREFIX.length)
  if (data.length > 21_848) return null
  const bytes = decodeBase64Strict(data, 16_384)
  if (!bytes || bytes.length < 8) return null
  return PNG_SIGNATURE.every((byte, i) => bytes[i] === byte) ? text : null
}

const nonBlank = (value: unknown): value is string => typeof value === 'string' && value.trim() !== ''
const ITEM_NAME = /^[A-Za-z0-9._-]{1,64}$/

export function readLauncher(bytes: Uint8Array): Launcher | null {
  const doc = readDocument(bytes)
  if (!doc || !Array.isArray(doc.groups)) return null
  const groups: LauncherGroup[] = []
  for (const group of doc.groups.slice(0, 32)) {
    if (!isObject(group) || typeof group.name !== 'string' || !Array.isArray(group.items)) continue
    const items: LauncherItem[] = []
    for (const item of group.items.slice(0, 512)) {
      if (!isObject(item) || typeof item.name !== 'string' || !ITEM_NAME.test(item.name)) continue
      const entry: LauncherItem = { name: item.name, title: nonBlank(item.title) ? cutCodePoints(item.title, 128) : item.name }
      if (nonBlank(item.summary)) entry.summary = cutCodePoints(item.summary, 280)
      if (typeof item.kind === 'string') entry.kind = cutCodePoints(item.kind, 32)
      const icon = checkPngIcon(item.icon)
      if (icon) entry.icon = icon
      items.push(entry)
    }
    groups.push({ name: cutCodePoints(group.name, 64), items })
  }
  return { schema: 1, groups }
}

const WALLPAPERS = ['dusk', 'grid', 'plain', 'rain'] as const

export function readDeskSettings(value: unknown): DeskSettings | null {
  if (!isObject(value)) return null
  const wallpaper = WALLPAPERS.find((name) => name === value.wallpaper) ?? 'dusk'
  return {
    autostart: typeof value.autostart === 'boolean' ? value.autostart : true,
    wallpaper,
    dock: value.dock === 'left' ? 'left' : 'bottom',
    restore: typeof value.restore === 'boolean' ? value.restore : true,
  }
}

const U32_MAX = 4_294_967_295
const isWindowId = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= U32_MAX

function held(value: unknown, low: number, high: number, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback
  return Math.min(high, Math.max(low, Math.round(value)))
}

const STATES = ['normal', 'min', 'max', 'full'] as const
const KINDS = ['tty', 'fb', 'ui'] as const
const MAX_TREE_WINDOWS = 16

export function readWindowTree(bytes: Uint8Array): WindowTree | null {
  const doc = readDocument(bytes)
  if (!doc || !Array.isArray(doc.windows)) return null
  const windows: TreeWindow[] = []
  const taken = new Set<number>()
  for (const entry of doc.windows.slice(0, 64)) {
    if (windows.length === MAX_TREE_WINDOWS) break
    if (!isObject(entry) || !isWindowId(entry.id) || taken.has(entry.id)) continue
    const kind = KINDS.find((k) => k === entry.kind)
    if (!kind) continue
    taken.add(entry.id)
    windows.push({
      id: entry.id,
      kind,
      title: typeof entry.title === 'string' ? cutCodePoints(entry.title, 128) : '',
      app: typeof entry.app === 'string' ? cutCodePoints(entry.app, 64) : '',
      x: held(entry.x, -4096, 16_384, 0),
      y: held(entry.y, -4096, 16_384, 0),
      w: held(entry.w, 160, 8192, 640),
      h: held(entry.h, 120, 8192, 400),
      z: held(entry.z, 0, U32_MAX, 0),
      state: STATES.find((s) => s === entry.state) ?? 'normal',
      cols: held(entry.cols, 0, 1000, 0),
      rows: held(entry.rows, 0, 1000, 0),
    })
  }
  return {
    schema: 1,
    focus: isWindowId(doc.focus) ? doc.focus : null,
    windows,
    settings: readDeskSettings(doc.settings),
  }
}
