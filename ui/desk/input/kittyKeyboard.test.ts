import { afterEach, describe, expect, it } from 'vitest'
import { Terminal } from '@xterm/xterm'
import { attachKittyKeyboard } from './kittyKeyboard'

let terminal: Terminal
afterEach(() => terminal?.dispose())

function setup(enabled = true) {
  terminal = new Terminal()
  const host = document.createElement('div')
  document.body.append(host)
  terminal.open(host)
  const sent: string[] = []
  const typed: string[] = []
  terminal.onData((data) => typed.push(data))
  const keyboard = attachKittyKeyboard(terminal, (bytes) => sent.push(bytes), { enabled })
  const write = (data: string) => new Promise<void>((done) => terminal.write(data, done))
  const press = (type: 'keydown' | 'keyup', init: KeyboardEventInit) => {
    const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init })
    terminal.textarea!.dispatchEvent(event)
    return event
  }
  return { keyboard, sent, typed, write, press }
}

describe('attachKittyKeyboard', () => {
  it('sends press, repeat and release reports while all keys are reported', async () => {
    const { sent, write, press } = setup()
    await write('\x1b[>8u')
    const down = press('keydown', { code: 'KeyA', key: 'a' })
    press('keydown', { code: 'KeyA', key: 'a', repeat: true })
    press('keyup', { code: 'KeyA', key: 'a' })
    press('keydown', { code: 'ArrowUp', key: 'ArrowUp', shiftKey: true })
    expect(down.defaultPrevented).toBe(true)
    expect(sent).toEqual(['\x1b[97u', '\x1b[97;1:2u', '\x1b[97;1:3u', '\x1b[1;2:1A'])
  })

  it('releases every held key at once when the program drops the flag', async () => {
    const { sent, write, press, keyboard } = setup()
    await write('\x1b[=8u')
    press('keydown', { code: 'ControlLeft', key: 'Control', ctrlKey: true })
    press('keydown', { code: 'KeyK', key: 'k', ctrlKey: true })
    sent.length = 0
    await write('\x1b[=0u')
    expect(sent).toEqual(['\x1b[57442;1:3u\x1b[107;1:3u'])
    press('keyup', { code: 'KeyK', key: 'k' })
    expect(sent).toHaveLength(1)
    expect(keyboard.flags()).toBe(0)
  })

  it('restores the previous flags on pop and answers the query', async () => {
    const { sent, write, keyboard } = setup()
    await write('\x1b[=1u\x1b[>8u')
    expect(keyboard.flags()).toBe(8)
    await write('\x1b[<u\x1b[?u')
    expect(keyboard.flags()).toBe(1)
    expect(sent).toEqual(['\x1b[?1u'])
  })

  it('sends ETX for Control-C and lets Meta shortcuts reach the page', async () => {
    const { sent, write, press } = setup()
    await write('\x1b[>8u')
    press('keydown', { code: 'KeyC', key: 'c', ctrlKey: true })
    const meta = press('keydown', { code: 'KeyC', key: 'c', metaKey: true })
    expect(sent).toEqual(['\x03'])
    expect(meta.defaultPrevented).toBe(false)
  })

  it('leaves keys to the emulator while the flag is off or the keyboard is disabled', async () => {
    const off = setup()
    off.press('keydown', { code: 'KeyA', key: 'a' })
    expect(off.sent).toEqual([])
    terminal.dispose()
    const disabled = setup(false)
    await disabled.write('\x1b[>8u\x1b[?u')
    disabled.press('keydown', { code: 'Enter', key: 'Enter', keyCode: 13 } as KeyboardEventInit)
    expect(disabled.sent).toEqual([])
    expect(disabled.typed).toEqual(['\r'])
  })

  it('releases held keys on blur, and forgets them after dispose', async () => {
    const { sent, write, press, keyboard } = setup()
    await write('\x1b[>8u')
    press('keydown', { code: 'KeyA', key: 'a' })
    terminal.textarea!.dispatchEvent(new FocusEvent('blur'))
    expect(sent.at(-1)).toBe('\x1b[97;1:3u')
    keyboard.dispose()
    await write('\x1b[>8u')
    press('keydown', { code: 'KeyA', key: 'a' })
    expect(sent).toHaveLength(2)
  })
})
