/** True when the user agent names a Mac, iPhone, iPad or iPod. */
export function isApplePlatform(userAgent?: string): boolean {
  const agent = userAgent ?? (typeof navigator === 'undefined' ? '' : navigator.userAgent)
  return /Mac|iPhone|iPad|iPod/.test(agent)
}

// Key names and their caps: [on Apple platforms, elsewhere]. Off a Mac the
// meta key is Control, as the hot-key handling treats it.
const KEY_CAPS: Record<string, readonly [string, string]> = {
  meta: ['⌘', 'Ctrl'],
  cmd: ['⌘', 'Ctrl'],
  command: ['⌘', 'Ctrl'],
  ctrl: ['⌃', 'Ctrl'],
  control: ['⌃', 'Ctrl'],
  alt: ['⌥', 'Alt'],
  option: ['⌥', 'Alt'],
  shift: ['⇧', 'Shift'],
  enter: ['⏎', 'Enter'],
  return: ['⏎', 'Enter'],
  backspace: ['⌫', 'Backspace'],
  delete: ['⌦', 'Delete'],
  escape: ['Esc', 'Esc'],
  esc: ['Esc', 'Esc'],
  tab: ['⇥', 'Tab'],
  up: ['↑', '↑'],
  down: ['↓', '↓'],
  left: ['←', '←'],
  right: ['→', '→'],
  space: ['Space', 'Space'],
}

/** The cap of one key name: a known name by platform, a single character upper-cased, else as typed. */
export function keyCap(name: string, apple: boolean): string {
  const key = name.trim()
  const caps = KEY_CAPS[key.toLowerCase()]
  if (caps) return apple ? caps[0] : caps[1]
  return key.length === 1 ? key.toUpperCase() : key
}

export interface SplitShortcutOptions {
  /** Name the keys for an Apple platform; by default the user agent decides. */
  apple?: boolean
}

/**
 * The key caps of a shortcut text ("meta+shift+p"), named the way `YKbd`
 * names them: "⌘", "⇧", "P" on a Mac, "Ctrl", "Shift", "P" elsewhere.
 */
export function splitShortcut(shortcut: string, options: SplitShortcutOptions = {}): string[] {
  const apple = options.apple ?? isApplePlatform()
  return shortcut
    .split('+')
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map((part) => keyCap(part, apple))
}
