import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { FakeTerminal, resetFakeTerminals } from '@/kit/terminal/testing'
import { PASTE_TOO_LARGE } from '../input'
import { deskWindow, fakeDeskSession, type FakeDeskSession } from '../session/testing'
import type { DeskWindowRecord } from '../session/types'
import DeskTerminal from './DeskTerminal.vue'

vi.mock('@xterm/xterm', () => import('@/kit/terminal/testing').then((m) => m.xtermModule))
vi.mock('@xterm/addon-fit', () => import('@/kit/terminal/testing').then((m) => m.fitModule))

let wrapper: VueWrapper | undefined
let session: FakeDeskSession

beforeEach(() => resetFakeTerminals())
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

async function terminal(win: Partial<DeskWindowRecord> = {}, props: Record<string, unknown> = {}) {
  session = fakeDeskSession()
  const record = deskWindow({ id: 3, kind: 'tty', title: 'Build', cols: 100, rows: 30, ...win })
  session.state.windows[3] = record
  wrapper = mount(DeskTerminal, { props: { session, win: session.state.windows[3], ...props }, attachTo: document.body })
  await flushPromises()
  return FakeTerminal.instances.at(-1)!
}

const text = (bytes: unknown) => new TextDecoder().decode(bytes as Uint8Array)
const keysSent = () => session.callsOf('key').map(([id, bytes]) => [id, text(bytes)])

describe('DeskTerminal', () => {
  it("opens at the window's size and reports the fitted size, then every change", async () => {
    FakeTerminal.fitTo = { cols: 98, rows: 28 }
    const term = await terminal()
    expect(term.options).toMatchObject({ cols: 100, rows: 30 })
    expect(wrapper!.find('.y-terminal').attributes('aria-label')).toBe('Build, terminal')
    expect(session.callsOf('resize')).toEqual([[3, 98, 28]])
    term.resize(120, 40)
    expect(session.callsOf('resize')).toEqual([[3, 98, 28], [3, 120, 40]])
  })

  it('opens at 80 × 24 while the size is unknown, named after a terminal', async () => {
    const term = await terminal({ cols: 0, rows: 0, title: '' })
    expect(term.options).toMatchObject({ cols: 80, rows: 24 })
    expect(wrapper!.find('.y-terminal').attributes('aria-label')).toBe('Terminal, terminal')
  })

  it("writes the window's output and sends typed text and binary output as the machine's keys", async () => {
    const term = await terminal()
    const chunk = new Uint8Array([0x68, 0x69])
    session.emitTty(3, chunk)
    expect(term.written).toEqual([chunk])
    term.dataEmitter.fire('é\r')
    term.binaryEmitter.fire('\x80\xff')
    expect(session.callsOf('key').map(([id, bytes]) => [id, [...(bytes as Uint8Array)]])).toEqual([
      [3, [0xc3, 0xa9, 0x0d]],
      [3, [0x80, 0xff]],
    ])
  })

  it('sends Escape to the machine instead of leaving the terminal, also under the keyboard protocol', async () => {
    const term = await terminal()
    term.press({ key: 'Escape', code: 'Escape' })
    expect(term.blurred).toBe(0)
    // The program asks for every key as an escape code.
    term.csi('>', 'u', [8])
    term.press({ key: 'Escape', code: 'Escape' })
    expect(keysSent()).toEqual([
      [3, '\x1b'],
      [3, '\x1b[27u'],
    ])
  })

  it('swallows desk sequences and hands OSC 52 to the window clipboard', async () => {
    const term = await terminal()
    expect(term.osc(7777).map((hook) => (hook.handler as (d: string) => boolean)('x'))).toEqual([true])
    ;(term.osc(52)[0].handler as (d: string) => boolean)('c;aGk=')
    expect(session.callsOf('terminalClipboard')).toEqual([[3, 'c;aGk=']])
  })

  it('neither types nor resizes for a read-only watcher, until it takes over', async () => {
    FakeTerminal.fitTo = { cols: 90, rows: 20 }
    const term = await terminal({}, { readonly: true })
    term.dataEmitter.fire('ls\r')
    term.press({ key: 'Escape', code: 'Escape' })
    term.resize(70, 20)
    expect(session.callsOf('key')).toEqual([])
    expect(session.callsOf('resize')).toEqual([])
    expect(term.options.disableStdin).toBe(true)
    // Taking over gives the machine this screen's size.
    await wrapper!.setProps({ readonly: false })
    expect(session.callsOf('resize')).toEqual([[3, 70, 20]])
  })

  it('copies a selection with Control-Shift-C and says so when there is none', async () => {
    const term = await terminal()
    const ctrlShiftC = () =>
      term.textarea!.dispatchEvent(new KeyboardEvent('keydown', { key: 'C', code: 'KeyC', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }))
    term.selection = 'make: done'
    ctrlShiftC()
    term.selection = ''
    ctrlShiftC()
    expect(session.callsOf('copySelection')).toEqual([[3, 'make: done']])
    ;(wrapper!.vm as unknown as { copy(): void }).copy()
    expect(session.callsOf('say')).toEqual([[3, 'Select the text to copy first.']])
  })

  it('pastes through the terminal, refusing what is too large', async () => {
    const term = await terminal()
    const vm = wrapper!.vm as unknown as { paste(text: string): void }
    vm.paste('echo \x1b[31mhi')
    vm.paste('x'.repeat(1_048_577))
    expect(term.pasted).toEqual(['echo [31mhi'])
    expect(session.callsOf('say')).toEqual([[3, PASTE_TOO_LARGE]])
  })

  it('draws a picture over the terminal and reports the mouse on it while it is shown', async () => {
    const term = await terminal()
    const canvas = wrapper!.find('canvas').element as HTMLCanvasElement
    expect(canvas.style.display).toBe('none')
    session.frames.set(3, { kind: 'frame', width: 4, height: 2, rgba: new Uint8Array(32) })
    session.state.windows[3].hasPicture = true
    session.state.windows[3].pictureRev = 1
    await flushPromises()
    expect(canvas.style.display).toBe('')
    expect([canvas.width, canvas.height]).toEqual([4, 2])
    expect(canvas.getAttribute('aria-label')).toBe('Build, picture')

    canvas.getBoundingClientRect = () => ({ left: 0, top: 0, width: 40, height: 20 }) as DOMRect
    const press = () => canvas.dispatchEvent(new PointerEvent('pointerdown', { clientX: 15, clientY: 5, button: 0, bubbles: true, cancelable: true }))
    term.csi('?', 'h', [1016])
    press()
    expect(session.callsOf('pointer').map(([id, bytes]) => [id, text(bytes)])).toEqual([[3, '\x1b[<0;2;1M']])

    // The picture goes: its pointer reports stop.
    session.state.windows[3].hasPicture = false
    await flushPromises()
    expect(canvas.style.display).toBe('none')
    press()
    expect(session.callsOf('pointer')).toHaveLength(1)
  })

  it('stops listening to the window when unmounted', async () => {
    const term = await terminal()
    wrapper!.unmount()
    wrapper = undefined
    session.emitTty(3, new Uint8Array([1]))
    expect(term.written).toEqual([])
    expect(term.hooks.every((hook) => hook.disposed)).toBe(true)
    expect(term.disposed).toBe(true)
  })
})
