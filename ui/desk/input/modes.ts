// The keyboard and pointer modes that programs switch with control sequences,
// for the emulator's hooks and for windows that scan the output themselves.

const STACK_LIMIT = 16
const FLAG_MASK = 31
export const PIXEL_MOUSE_MODE = 1016

/** The progressive keyboard protocol's flags and the stack programs save them on. */
export class KeyboardFlags {
  private current = 0
  private saved: number[] = []

  get value(): number {
    return this.current
  }

  /** CSI = flags ; mode u: 1 sets, 2 adds bits, 3 removes bits. */
  set(flags: number, mode: number): void {
    const bits = flags & FLAG_MASK
    if (mode === 2) this.current |= bits
    else if (mode === 3) this.current &= ~bits
    else if (mode === 1) this.current = bits
  }

  /** CSI > flags u: the oldest saved entry goes when the stack is full. */
  push(flags: number): void {
    if (this.saved.length >= STACK_LIMIT) this.saved.shift()
    this.saved.push(this.current)
    this.current = flags & FLAG_MASK
  }

  /** CSI < n u: an empty stack gives 0. */
  pop(count: number): void {
    let value = 0
    for (let i = 0; i < Math.max(1, count); i++) value = this.saved.pop() ?? 0
    this.current = value
  }

  reset(): void {
    this.current = 0
    this.saved = []
  }
}

/** A parameter as a number: the part before any ':'; empty or unreadable gives the default. */
function param(params: readonly string[], index: number, fallback: number): number {
  const text = (params[index] ?? '').split(':')[0]
  if (!/^\d+$/.test(text)) return fallback
  return Math.min(Number(text), 0xffff)
}

export type ModeChange = { kind: 'flags' } | { kind: 'query' } | { kind: 'pointer'; on: boolean } | null

/**
 * Applies one CSI sequence with a private prefix (=, <, > or ?) and its final
 * character. Returns what changed, so the caller can release held keys or answer.
 */
export function applyModeSequence(flags: KeyboardFlags, prefix: string, params: readonly string[], finalChar: string): ModeChange {
  if (finalChar === 'u') {
    if (prefix === '=') {
      const mode = param(params, 1, 1)
      flags.set(param(params, 0, 0), mode === 0 ? 1 : mode)
      return { kind: 'flags' }
    }
    if (prefix === '>') {
      flags.push(param(params, 0, 0))
      return { kind: 'flags' }
    }
    if (prefix === '<') {
      flags.pop(param(params, 0, 1))
      return { kind: 'flags' }
    }
    if (prefix === '?') return { kind: 'query' }
    return null
  }
  if (prefix === '?') {
    const on = pixelMouseSwitch(params, finalChar)
    if (on !== null) return { kind: 'pointer', on }
  }
  return null
}

/** CSI ? … h / l naming mode 1016 anywhere among its parameters: on (true) or off (false); null otherwise. */
export function pixelMouseSwitch(params: readonly string[], finalChar: string): boolean | null {
  if (finalChar !== 'h' && finalChar !== 'l') return null
  return params.some((p) => p.split(':')[0] === String(PIXEL_MOUSE_MODE)) ? finalChar === 'h' : null
}

/** The emulator's parameters as texts; its sub-parameter lists (after ':') are left out. */
export function emulatorParams(params: readonly (number | number[])[]): string[] {
  return params.filter((p): p is number => !Array.isArray(p)).map(String)
}

export const flagsAnswer = (flags: number) => `\x1b[?${flags}u`

const SEQUENCE = /\x1b\[([=<>?])([0-9;:]*)([A-Za-z~])/g
const TAIL_LIMIT = 32

export interface TerminalModes {
  /** Scans terminal output; gives the answers to send back as keyboard input, if any. */
  feed(bytes: Uint8Array): Uint8Array | null
  keyboardFlags(): number
  pointerActive(): boolean
  reset(): void
}

/** Follows the modes of a window that has no terminal emulator, whatever way its output is split. */
export function watchTerminalModes(): TerminalModes {
  const flags = new KeyboardFlags()
  let pointer = false
  let tail = ''

  return {
    feed(bytes) {
      // Most output holds no escape at all.
      if (!tail && bytes.indexOf(0x1b) < 0) return null
      let text = tail
      for (let i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i])
      let answers = ''
      let end = 0
      for (const match of text.matchAll(SEQUENCE)) {
        end = match.index + match[0].length
        const change = applyModeSequence(flags, match[1], match[2].split(';'), match[3])
        if (change?.kind === 'query') answers += flagsAnswer(flags.value)
        else if (change?.kind === 'pointer') pointer = change.on
      }
      const lastEsc = text.lastIndexOf('\x1b')
      tail = lastEsc >= end && lastEsc >= text.length - TAIL_LIMIT ? text.slice(lastEsc) : ''
      if (!answers) return null
      return Uint8Array.from(answers, (c) => c.charCodeAt(0))
    },
    keyboardFlags: () => flags.value,
    pointerActive: () => pointer,
    reset() {
      flags.reset()
      pointer = false
      tail = ''
    },
  }
}
