// Keys as terminal bytes: the progressive keyboard protocol's reports (CSI u
// and friends, with press, repeat and release) and the legacy bytes used when
// a program has not asked for them.

/** How a key is reported under the progressive protocol. */
export type KeyReport =
  | { kind: 'code'; number: number }
  | { kind: 'final'; letter: string }
  | { kind: 'tilde'; number: number }

/** Flag bit that makes every key an escape code (the only bit that changes what keys send). */
export const REPORT_ALL_KEYS = 8

export const KEY_PRESS = 1
export const KEY_REPEAT = 2
export const KEY_RELEASE = 3

/** The parts of a keyboard event the encoders read. */
export interface KeyInput {
  type: string
  key: string
  code: string
  shiftKey: boolean
  altKey: boolean
  ctrlKey: boolean
  metaKey: boolean
  repeat?: boolean
}

const code = (number: number): KeyReport => ({ kind: 'code', number })
const final = (letter: string): KeyReport => ({ kind: 'final', letter })
const tilde = (number: number): KeyReport => ({ kind: 'tilde', number })

// Identity comes from the physical key, so a layout change never changes the report.
const KEY_REPORTS: ReadonlyMap<string, KeyReport> = (() => {
  const table = new Map<string, KeyReport>([
    ['Space', code(32)], ['Enter', code(13)], ['NumpadEnter', code(57414)], ['Tab', code(9)],
    ['Backspace', code(127)], ['Escape', code(27)], ['Minus', code(45)], ['Equal', code(61)],
    ['BracketLeft', code(91)], ['BracketRight', code(93)], ['Backslash', code(92)], ['IntlBackslash', code(92)],
    ['Semicolon', code(59)], ['Quote', code(39)], ['Backquote', code(96)], ['Comma', code(44)],
    ['Period', code(46)], ['Slash', code(47)],
    ['NumpadDecimal', code(57409)], ['NumpadDivide', code(57410)], ['NumpadMultiply', code(57411)],
    ['NumpadSubtract', code(57412)], ['NumpadAdd', code(57413)], ['NumpadEqual', code(57415)],
    ['ShiftLeft', code(57441)], ['ControlLeft', code(57442)], ['AltLeft', code(57443)], ['MetaLeft', code(57444)],
    ['ShiftRight', code(57447)], ['ControlRight', code(57448)], ['AltRight', code(57449)], ['MetaRight', code(57450)],
    ['ArrowUp', final('A')], ['ArrowDown', final('B')], ['ArrowRight', final('C')], ['ArrowLeft', final('D')],
    ['Home', final('H')], ['End', final('F')],
    ['Insert', tilde(2)], ['Delete', tilde(3)], ['PageUp', tilde(5)], ['PageDown', tilde(6)],
    ['F1', final('P')], ['F2', final('Q')], ['F3', tilde(13)], ['F4', final('S')],
    ['F5', tilde(15)], ['F6', tilde(17)], ['F7', tilde(18)], ['F8', tilde(19)],
    ['F9', tilde(20)], ['F10', tilde(21)], ['F11', tilde(23)], ['F12', tilde(24)],
  ])
  for (let i = 0; i < 26; i++) table.set(`Key${String.fromCharCode(65 + i)}`, code(97 + i))
  for (let i = 0; i < 10; i++) {
    table.set(`Digit${i}`, code(48 + i))
    table.set(`Numpad${i}`, code(57399 + i))
  }
  return table
})()

const MODIFIER_CODES = new Set([
  'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight',
])

export function keyReport(keyCode: string): KeyReport | null {
  return KEY_REPORTS.get(keyCode) ?? null
}

export function isModifierCode(keyCode: string): boolean {
  return MODIFIER_CODES.has(keyCode)
}

/** 1 + Shift 1 + Alt 2 + Control 4 + Meta 8. */
export function keyModifiers(event: Pick<KeyInput, 'shiftKey' | 'altKey' | 'ctrlKey' | 'metaKey'>): number {
  return 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0) + (event.ctrlKey ? 4 : 0) + (event.metaKey ? 8 : 0)
}

export function encodeKittyKey(report: KeyReport, modifiers: number, eventType: number): string {
  switch (report.kind) {
    case 'code':
      if (modifiers === 1 && eventType === KEY_PRESS) return `\x1b[${report.number}u`
      if (eventType === KEY_PRESS) return `\x1b[${report.number};${modifiers}u`
      return `\x1b[${report.number};${modifiers}:${eventType}u`
    case 'final':
      return `\x1b[1;${modifiers}:${eventType}${report.letter}`
    case 'tilde':
      return `\x1b[${report.number};${modifiers}:${eventType}~`
  }
}

/** The release report of a held key: no modifiers, so it cannot be read as a new shortcut. */
export function releaseReport(keyCode: string): string {
  const report = keyReport(keyCode)
  return report ? encodeKittyKey(report, 1, KEY_RELEASE) : ''
}

const LEGACY_KEYS: ReadonlyMap<string, string> = new Map([
  ['Enter', '\r'], ['Tab', '\t'], ['Backspace', '\x7f'], ['Escape', '\x1b'],
  ['ArrowUp', '\x1b[A'], ['ArrowDown', '\x1b[B'], ['ArrowRight', '\x1b[C'], ['ArrowLeft', '\x1b[D'],
  ['Home', '\x1b[H'], ['End', '\x1b[F'], ['Insert', '\x1b[2~'], ['Delete', '\x1b[3~'],
  ['PageUp', '\x1b[5~'], ['PageDown', '\x1b[6~'],
  ['F1', '\x1bOP'], ['F2', '\x1bOQ'], ['F3', '\x1bOR'], ['F4', '\x1bOS'],
  ['F5', '\x1b[15~'], ['F6', '\x1b[17~'], ['F7', '\x1b[18~'], ['F8', '\x1b[19~'],
  ['F9', '\x1b[20~'], ['F10', '\x1b[21~'], ['F11', '\x1b[23~'], ['F12', '\x1b[24~'],
])

export function isControlC(event: KeyInput): boolean {
  return event.ctrlKey && !event.altKey && !event.metaKey && (event.code === 'KeyC' || event.key.toLowerCase() === 'c')
}

function controlCharacter(character: string): string | null {
  if (character === ' ') return '\x00'
  const upper = character.toUpperCase()
  if (upper.length !== 1) return null
  const at = upper.charCodeAt(0)
  return at >= 0x40 && at <= 0x5f ? String.fromCharCode(at - 0x40) : null
}

/**
 * The bytes a key event sends to a window without a terminal emulator, given
 * the window's keyboard flags; null when the key sends nothing.
 */
export function terminalKeyBytes(event: KeyInput, flags: number): string | null {
  if (event.type !== 'keydown' && event.type !== 'keyup') return null
  if (event.type === 'keydown' && isControlC(event)) return '\x03'
  if (event.metaKey) return null
  if (flags & REPORT_ALL_KEYS) {
    const report = keyReport(event.code)
    if (!report) return null
    const type = event.type === 'keyup' ? KEY_RELEASE : event.repeat ? KEY_REPEAT : KEY_PRESS
    return encodeKittyKey(report, keyModifiers(event), type)
  }
  if (event.type === 'keyup') return null
  const alt = event.altKey ? '\x1b' : ''
  const legacy = LEGACY_KEYS.get(event.key)
  if (legacy !== undefined) return alt + legacy
  if ([...event.key].length !== 1) return null
  if (!event.ctrlKey) return alt + event.key
  const control = controlCharacter(event.key)
  return control === null ? null : alt + control
}
