import { computed, ref, shallowRef } from 'vue'

export interface YCommand {
  id: string
  title: string
  group?: string
  keywords?: string[]
  /** A shortcut text such as "meta+k", shown beside the title. */
  shortcut?: string
  perform: () => void
}

// One registry and one open flag per page, shared by every caller and palette.
const registry = shallowRef<readonly YCommand[]>([])
const openFlag = ref(false)

function register(commands: readonly YCommand[]): void {
  const next = [...registry.value]
  for (const command of commands) {
    const at = next.findIndex((known) => known.id === command.id)
    if (at >= 0) next[at] = command
    else next.push(command)
  }
  registry.value = next
}

function unregister(ids: readonly string[]): void {
  const gone = new Set(ids)
  if (!registry.value.some((command) => gone.has(command.id))) return
  registry.value = registry.value.filter((command) => !gone.has(command.id))
}

const isOpen = computed(() => openFlag.value)
const commands = computed(() => registry.value)

/** The page's command registry and the palette's open flag. */
export function useCommandPalette() {
  return {
    register,
    unregister,
    open: () => {
      openFlag.value = true
    },
    close: () => {
      openFlag.value = false
    },
    toggle: () => {
      openFlag.value = !openFlag.value
    },
    isOpen,
    commands,
  }
}

/** Commands whose title, group and keywords contain the trimmed, lower-cased query. */
export function filterCommands(list: readonly YCommand[], query: string): YCommand[] {
  const needle = query.trim().toLowerCase()
  if (!needle) return [...list]
  return list.filter((command) =>
    [command.title, command.group, ...(command.keywords ?? [])]
      .filter((part): part is string => Boolean(part))
      .join(' ')
      .toLowerCase()
      .includes(needle),
  )
}

export interface YCommandGroup {
  label: string
  commands: YCommand[]
}

/** Grouped by `group` ("Commands" when absent), groups and commands in registry order. */
export function groupCommands(list: readonly YCommand[]): YCommandGroup[] {
  const groups = new Map<string, YCommand[]>()
  for (const command of list) {
    const label = command.group ?? 'Commands'
    const members = groups.get(label)
    if (members) members.push(command)
    else groups.set(label, [command])
  }
  return [...groups].map(([label, members]) => ({ label, commands: members }))
}

/** What the status region reads: nothing for an empty query, else the result count. */
export function resultAnnouncement(query: string, count: number): string {
  if (query.trim() === '') return ''
  if (count === 0) return 'No results'
  return `${count} result${count === 1 ? '' : 's'}`
}

export interface Hotkey {
  key: string | null
  meta: boolean
  ctrl: boolean
  alt: boolean
  shift: boolean
}

const MODIFIERS: Record<string, keyof Omit<Hotkey, 'key'>> = {
  meta: 'meta',
  cmd: 'meta',
  command: 'meta',
  ctrl: 'ctrl',
  control: 'ctrl',
  alt: 'alt',
  option: 'alt',
  shift: 'shift',
}

/** A hotkey text ("meta+k"), or `null` for none (false or an empty text). */
export function parseHotkey(text: string | false): Hotkey | null {
  if (text === false) return null
  const parts = text
    .toLowerCase()
    .split('+')
    .map((part) => part.trim())
    .filter((part) => part !== '')
  if (parts.length === 0) return null
  const hotkey: Hotkey = { key: null, meta: false, ctrl: false, alt: false, shift: false }
  for (const part of parts) {
    const modifier = MODIFIERS[part]
    if (modifier) hotkey[modifier] = true
    else hotkey.key = part
  }
  return hotkey
}

/**
 * Whether a key press is the hotkey. A meta hotkey answers to Meta or
 * Control (Control off a Mac); Control, Alt and Shift must be held exactly
 * as the hotkey says.
 */
export function matchesHotkey(hotkey: Hotkey, event: KeyboardEvent): boolean {
  if (!hotkey.key || event.key.toLowerCase() !== hotkey.key) return false
  const control = hotkey.meta ? event.metaKey || event.ctrlKey : event.ctrlKey === hotkey.ctrl
  return control && event.altKey === hotkey.alt && event.shiftKey === hotkey.shift
}
