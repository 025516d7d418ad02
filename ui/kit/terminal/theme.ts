// The emulator's font and colours, read from the kit's style tokens on the
// terminal's own element so a scheme or accent set around it applies.
import type { ITheme } from '@xterm/xterm'

export const TERMINAL_FONT_FALLBACK = "'JetBrains Mono', ui-monospace, monospace"

const FALLBACKS = {
  '--y-bg': '#0a0f12',
  '--y-ink': '#dfeaeb',
  '--y-accent': '#4ddcdc',
  '--y-accent-soft': 'rgba(77,220,220,0.14)',
  '--y-alert': '#f87171',
  '--y-ok': '#34d399',
  '--y-warn': '#fbbf24',
  '--y-active': '#22d3ee',
  '--y-ink-ghost': 'rgba(223,234,235,0.34)',
} as const

type Token = keyof typeof FALLBACKS

function reader(element: Element) {
  const style = getComputedStyle(element)
  return (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback
}

export function terminalFont(element: Element): string {
  return reader(element)('--y-font-mono', TERMINAL_FONT_FALLBACK)
}

export function terminalTheme(element: Element): ITheme {
  const read = reader(element)
  const token = (name: Token) => read(name, FALLBACKS[name])
  const bg = token('--y-bg')
  const ink = token('--y-ink')
  const accent = token('--y-accent')
  const alert = token('--y-alert')
  const ok = token('--y-ok')
  const warn = token('--y-warn')
  const active = token('--y-active')
  return {
    background: bg,
    foreground: ink,
    cursor: accent,
    cursorAccent: bg,
    selectionBackground: token('--y-accent-soft'),
    black: bg,
    red: alert,
    green: ok,
    yellow: warn,
    blue: active,
    magenta: accent,
    cyan: active,
    white: ink,
    brightBlack: token('--y-ink-ghost'),
    brightRed: alert,
    brightGreen: ok,
    brightYellow: warn,
    brightBlue: active,
    brightMagenta: accent,
    brightCyan: active,
    brightWhite: ink,
  }
}
