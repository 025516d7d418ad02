import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { AppWindowRecord } from '../messages'
import type { TerminalModes } from '../input'
import { deskWindow, fakeDeskSession, type FakeDeskSession } from '../session/testing'
import type { DeskSession, DeskWindowRecord } from '../session/types'
import DeskPicture from './DeskPicture.vue'

let wrapper: VueWrapper | undefined
let session: FakeDeskSession
let modes: { flags: number; pointer: boolean }
let resizeObservers: ResizeObserverCallback[]

beforeEach(() => {
  modes = { flags: 0, pointer: false }
  resizeObservers = []
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: ResizeObserverCallback) {
        resizeObservers.push(callback)
      }
      observe() {}
      disconnect() {}
    },
  )
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

const frame = (width: number, height: number) => ({ kind: 'frame' as const, width, height, rgba: new Uint8Array(width * height * 4) })

function picture(win: Partial<DeskWindowRecord> = {}, props: Record<string, unknown> = {}, overrides: Partial<DeskSession> = {}) {
  session = fakeDeskSession(
    {},
    {
      modes: () => ({ keyboardFlags: () => modes.flags, pointerActive: () => modes.pointer }) as TerminalModes,
      ...overrides,
    },
  )
  session.state.windows[5] = deskWindow({ id: 5, kind: 'fb', title: 'Paint', ...win })
  wrapper = mount(DeskPicture, { props: { session, win: session.state.windows[5], ...props }, attachTo: document.body })
  return wrapper
}

async function show(width = 64, height = 48) {
  session.frames.set(5, frame(width, height))
  session.state.windows[5].pictureRev++
  await flushPromises()
}

const root = () => wrapper!.element as HTMLElement
const canvas = () => root().querySelector('canvas')!
const sent = (name: 'key' | 'pointer') => session.callsOf(name).map(([id, bytes]) => [id, new TextDecoder().decode(bytes as Uint8Array)])
const measure = (width: number, height: number) =>
  resizeObservers.forEach((callback) => callback([{ contentRect: { width, height } } as ResizeObserverEntry], {} as ResizeObserver))
const keyEvent = (target: Element, type: 'keydown' | 'keyup', init: KeyboardEventInit) => {
  const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init })
  target.dispatchEvent(event)
  return event
}

describe('DeskPicture drawing', () => {
  it("waits for the first frame, then draws each new one at the picture's own size", async () => {
    picture()
    expect(root().textContent).toContain('Waiting for the picture…')
    await show(64, 48)
    expect(root().textContent).not.toContain('Waiting')
    expect([canvas().width, canvas().height]).toEqual([64, 48])
    await show(32, 16)
    expect([canvas().width, canvas().height]).toEqual([32, 16])
  })

  it.each([
    ['scales by whole multiples', { fit: 'scale' }, [700, 500], ['640px', '480px']],
    ['scales smoothly', { fit: 'smooth' }, [700, 480], ['640px', '480px']],
    ['keeps within the app maximum', { fit: 'scale', max: [400, 400] }, [700, 500], ['320px', '240px']],
  ] as const)('%s', async (_case, app, [w, h], size) => {
    picture({ appWindow: app as AppWindowRecord })
    measure(w, h)
    await show(320, 240)
    expect([canvas().style.width, canvas().style.height]).toEqual(size)
    expect(root().hasAttribute('data-smooth')).toBe(app.fit === 'smooth')
  })

  it('fits an embedded picture to the size it is given', async () => {
    picture({}, { embedded: true, width: 100, height: 100 })
    await show(40, 20)
    expect([canvas().style.width, canvas().style.height]).toEqual(['80px', '40px'])
  })
})

describe('DeskPicture keys and clipboard', () => {
  it('sends keys as terminal bytes, leaving the reserved focus keys alone', () => {
    picture()
    for (const init of [{ key: 'a', code: 'KeyA' }, { key: 'c', code: 'KeyC', ctrlKey: true }, { key: 'F6', code: 'F6' }, { key: 'ArrowLeft', code: 'ArrowLeft', ctrlKey: true, altKey: true }]) {
      keyEvent(root(), 'keydown', init)
    }
    expect(sent('key')).toEqual([
      [5, 'a'],
      [5, '\x03'],
    ])
  })

  it('under the progressive protocol sends releases, and releases every held key when the focus leaves', () => {
    modes.flags = 8
    picture()
    keyEvent(root(), 'keydown', { key: 'a', code: 'KeyA' })
    keyEvent(root(), 'keyup', { key: 'a', code: 'KeyA' })
    keyEvent(root(), 'keydown', { key: 'b', code: 'KeyB' })
    root().dispatchEvent(new FocusEvent('focusout', { bubbles: true }))
    expect(sent('key')).toEqual([
      [5, '\x1b[97u'],
      [5, '\x1b[97;1:3u'],
      [5, '\x1b[98u'],
      [5, '\x1b[98;1:3u'],
    ])
  })

  it("pastes into a window whose app allows it as a paste, never as keys", async () => {
    picture({}, {}, { clipboardFor: () => ({ copy: true, paste: true }) })
    const area = root().querySelector('textarea')!
    const shortcut = keyEvent(area, 'keydown', { key: 'v', code: 'KeyV', ctrlKey: true })
    const meta = keyEvent(area, 'keydown', { key: 'v', code: 'KeyV', metaKey: true })
    expect(shortcut.defaultPrevented || meta.defaultPrevented).toBe(false)
    const paste = new Event('paste', { bubbles: true, cancelable: true }) as ClipboardEvent
    Object.defineProperty(paste, 'clipboardData', { value: { getData: (type: string) => (type === 'text/plain' ? 'hello' : '') } })
    area.dispatchEvent(paste)
    expect(session.callsOf('paste')).toEqual([[5, 'hello']])
    expect(session.callsOf('key')).toEqual([])

    keyEvent(area, 'keydown', { key: 'c', code: 'KeyC', ctrlKey: true })
    area.dispatchEvent(new Event('copy', { bubbles: true, cancelable: true }))
    expect(session.callsOf('requestCopy')).toEqual([[5], [5]])
    expect(session.callsOf('key')).toEqual([])
  })

  it('is named as a picture on whichever element carries it', () => {
    picture({ title: '' })
    expect([root().getAttribute('role'), root().getAttribute('aria-label'), root().tabIndex]).toEqual(['img', 'Untitled, picture', 0])
    wrapper!.unmount()
    picture({}, {}, { clipboardFor: () => ({ copy: true, paste: false }) })
    expect(root().hasAttribute('role')).toBe(false)
    expect([canvas().getAttribute('role'), canvas().getAttribute('aria-label')]).toEqual(['img', 'Paint, picture'])
    ;(wrapper!.vm as unknown as { focus(): void }).focus()
    expect(document.activeElement).toBe(root().querySelector('textarea'))
  })

  it('takes no keys or clipboard when embedded or read-only', () => {
    picture({}, { readonly: true }, { clipboardFor: () => ({ copy: true, paste: true }) })
    expect(root().querySelector('textarea')).toBeNull()
    keyEvent(root(), 'keydown', { key: 'a', code: 'KeyA' })
    expect(session.callsOf('key')).toEqual([])
  })
})

describe('DeskPicture pointer', () => {
  async function shown() {
    await show(64, 48)
    canvas().getBoundingClientRect = () => ({ left: 100, top: 100, width: 128, height: 96 }) as DOMRect
  }
  const pointer = (type: string, x: number, y: number, init: PointerEventInit = {}) =>
    canvas().dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 1, ...init }))

  it('presses at the picture pixel and releases outside at the nearest edge pixel', async () => {
    picture()
    await shown()
    pointer('pointerdown', 110, 120, { button: 2, ctrlKey: true })
    pointer('pointerup', 400, 40, { button: 0 })
    expect(sent('pointer')).toEqual([
      [5, '\x1b[<18;6;11M'],
      [5, '\x1b[<2;64;1m'],
    ])
    expect(wrapper!.emitted('focus')).toHaveLength(1)
  })

  it('sends motion only while the program asked for it, at most every 33 ms and never twice in one place', async () => {
    vi.useFakeTimers()
    picture()
    await shown()
    pointer('pointermove', 110, 110)
    modes.pointer = true
    pointer('pointermove', 110, 110)
    pointer('pointermove', 120, 110)
    pointer('pointermove', 122, 110)
    vi.advanceTimersByTime(40)
    pointer('pointermove', 123, 110)
    expect(sent('pointer')).toEqual([
      [5, '\x1b[<35;6;6M'],
      [5, '\x1b[<35;12;6M'],
    ])
  })

  it('sends the wheel with its modifiers', async () => {
    picture()
    await shown()
    // The test document's wheel events carry no pointer position of their own.
    const wheel = (deltaY: number, shiftKey: boolean) => {
      const event = new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true })
      for (const [name, value] of Object.entries({ clientX: 101, clientY: 101, shiftKey, altKey: false, ctrlKey: false })) {
        Object.defineProperty(event, name, { value })
      }
      canvas().dispatchEvent(event)
    }
    wheel(-3, true)
    wheel(3, false)
    expect(sent('pointer')).toEqual([
      [5, '\x1b[<68;1;1M'],
      [5, '\x1b[<65;1;1M'],
    ])
  })

  it('sends nothing for a read-only watcher', async () => {
    picture({}, { readonly: true })
    await shown()
    pointer('pointerdown', 110, 120, { button: 0 })
    pointer('pointerup', 110, 120, { button: 0 })
    expect(session.callsOf('pointer')).toEqual([])
  })
})
