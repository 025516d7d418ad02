// The progressive keyboard protocol on top of the terminal emulator: the
// emulator's parser tells us what the program asks for, and while it asks for
// every key as an escape code we encode keys ourselves.
import type { Terminal } from '@xterm/xterm'
import { applyModeSequence, emulatorParams, flagsAnswer, KeyboardFlags } from './modes'
import {
  encodeKittyKey, isControlC, isModifierCode, keyModifiers, keyReport, KEY_PRESS, KEY_RELEASE, KEY_REPEAT,
  releaseReport, REPORT_ALL_KEYS,
} from './keys'

/** The part of the emulator these hooks use. */
export type KeyTerminal = Pick<Terminal, 'parser' | 'attachCustomKeyEventHandler' | 'textarea'>

export interface KittyKeyboard {
  flags(): number
  reset(): void
  releaseHeld(): void
  dispose(): void
}

export interface KittyKeyboardOptions {
  enabled: boolean | (() => boolean)
}

export function attachKittyKeyboard(
  terminal: KeyTerminal,
  send: (bytes: string) => void,
  options: KittyKeyboardOptions,
): KittyKeyboard {
  const flags = new KeyboardFlags()
  const held = new Set<string>()
  const enabled = () => (typeof options.enabled === 'function' ? options.enabled() : options.enabled)

  function releaseHeld() {
    if (held.size === 0) return
    const reports = [...held].map(releaseReport).join('')
    held.clear()
    send(reports)
  }

  function afterChange() {
    if (!(flags.value & REPORT_ALL_KEYS)) releaseHeld()
  }

  const hooks = (['=', '>', '<', '?'] as const).map((prefix) =>
    terminal.parser.registerCsiHandler({ prefix, final: 'u' }, (params) => {
      const change = applyModeSequence(flags, prefix, emulatorParams(params), 'u')
      if (change?.kind === 'flags') afterChange()
      else if (change?.kind === 'query' && enabled()) send(flagsAnswer(flags.value))
      return true
    }),
  )

  function onKey(event: KeyboardEvent): boolean {
    if (!enabled() || !(flags.value & REPORT_ALL_KEYS) || event.isComposing) return true
    if (event.type === 'keypress') return false
    if (event.type !== 'keydown' && event.type !== 'keyup') return true
    if (event.type === 'keydown' && isControlC(event)) {
      event.preventDefault()
      send('\x03')
      return false
    }
    // The system's own shortcuts keep working.
    if (event.metaKey && !isModifierCode(event.code)) return true
    const report = keyReport(event.code)
    if (!report) return true
    event.preventDefault()
    if (event.type === 'keyup') {
      if (held.delete(event.code)) send(encodeKittyKey(report, keyModifiers(event), KEY_RELEASE))
      return false
    }
    const type = event.repeat && held.has(event.code) ? KEY_REPEAT : KEY_PRESS
    held.add(event.code)
    send(encodeKittyKey(report, keyModifiers(event), type))
    return false
  }
  terminal.attachCustomKeyEventHandler(onKey)

  const textarea = terminal.textarea
  textarea?.addEventListener('blur', releaseHeld)

  return {
    flags: () => flags.value,
    reset() {
      flags.reset()
      afterChange()
    },
    releaseHeld,
    dispose() {
      for (const hook of hooks) hook.dispose()
      terminal.attachCustomKeyEventHandler(() => true)
      textarea?.removeEventListener('blur', releaseHeld)
      held.clear()
    },
  }
}
