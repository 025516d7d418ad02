import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import fc from 'fast-check'
import { Terminal } from '@xterm/xterm'
import { attachMouseReporting, mapPointerToPicture } from './pointer'

describe('mapPointerToPicture', () => {
  const box = { left: 10, top: 20, width: 640, height: 480 }
  it.each([
    ['top-left pixel', box, 10, 20, 'fill', false, { x: 1, y: 1 }],
    ['very right edge', box, 649.99, 20, 'fill', false, { x: 640, y: 1 }],
    ['one past the right edge', box, 650, 20, 'fill', false, null],
    ['left of the picture, clamped', box, 0, 600, 'fill', true, { x: 1, y: 480 }],
    ['scaled fill', { left: 0, top: 0, width: 320, height: 240 }, 319.9, 0, 'fill', false, { x: 640, y: 1 }],
    // contain: a 640x480 picture in a 1280x480 box is drawn 640 wide, from x 320.
    ['contain margin', { left: 0, top: 0, width: 1280, height: 480 }, 100, 10, 'contain', false, null],
    ['contain margin, clamped', { left: 0, top: 0, width: 1280, height: 480 }, 100, 10, 'contain', true, { x: 1, y: 11 }],
    ['contain inside', { left: 0, top: 0, width: 1280, height: 480 }, 320, 10, 'contain', false, { x: 1, y: 11 }],
    ['contain right edge', { left: 0, top: 0, width: 1280, height: 480 }, 959.5, 479.5, 'contain', false, { x: 640, y: 480 }],
    ['an element without size', { left: 0, top: 0, width: 0, height: 480 }, 0, 0, 'fill', true, null],
  ] as const)('%s', (_name, elementBox, x, y, fit, clamp, expected) => {
    expect(mapPointerToPicture(elementBox, 640, 480, x, y, fit, clamp)).toEqual(expected)
  })

  it('never throws and only gives pixels of the picture', () => {
    const size = fc.double({ min: -10, max: 5_000, noNaN: true })
    fc.assert(
      fc.property(
        fc.record({ left: size, top: size, width: size, height: size }),
        fc.integer({ min: 0, max: 2_000 }), fc.integer({ min: 0, max: 2_000 }), fc.double(), fc.double(),
        fc.constantFrom('fill', 'contain'), fc.boolean(),
        (elementBox, w, h, x, y, fit, clamp) => {
          const at = mapPointerToPicture(elementBox, w, h, x, y, fit as 'fill' | 'contain', clamp)
          if (at) expect(at.x >= 1 && at.x <= w && at.y >= 1 && at.y <= h && Number.isInteger(at.x)).toBe(true)
        },
      ),
      { numRuns: 500 },
    )
  })

  it('gives nothing for a picture without size', () => {
    expect(mapPointerToPicture(box, 0, 480, 20, 30, 'fill', true)).toBeNull()
  })
})

describe('attachMouseReporting', () => {
  let terminal: Terminal
  let canvas: HTMLCanvasElement
  let sent: string[]
  let focused: number
  beforeEach(() => {
    vi.useFakeTimers()
    terminal = new Terminal()
    canvas = document.createElement('canvas')
    canvas.width = 640
    canvas.height = 480
    canvas.getBoundingClientRect = () => ({ left: 0, top: 0, width: 640, height: 480 }) as DOMRect
    document.body.append(canvas)
    sent = []
    focused = 0
  })
  afterEach(() => {
    terminal.dispose()
    canvas.remove()
    vi.useRealTimers()
  })

  const clock = { now: () => Date.now(), setTimeout: (run: () => void, ms: number) => setTimeout(run, ms), clearTimeout: (t: unknown) => clearTimeout(t as number) }
  const attach = (enabled = true) =>
    attachMouseReporting(terminal, canvas, (bytes) => sent.push(bytes), { enabled, focus: () => focused++, fit: 'contain' }, clock)
  // The emulator parses on a timer of its own; run just that, not the motion timers' time.
  const write = async (data: string) => {
    let done = false
    terminal.write(data, () => (done = true))
    for (let turn = 0; !done && turn < 50; turn++) await vi.advanceTimersByTimeAsync(0)
    expect(done).toBe(true)
  }
  const pointer = (type: string, init: PointerEventInit) => {
    const event = new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, ...init })
    canvas.dispatchEvent(event)
    return event
  }

  it('stays silent until the program switches pixel reports on', async () => {
    const mouse = attach()
    pointer('pointerdown', { button: 0, clientX: 5, clientY: 5 })
    expect(sent).toEqual([])
    await write('\x1b[?1016h')
    expect(mouse.active()).toBe(true)
    const down = pointer('pointerdown', { button: 0, clientX: 5, clientY: 5, shiftKey: true })
    expect(down.defaultPrevented).toBe(true)
    expect(focused).toBe(1)
    expect(sent).toEqual(['\x1b[<4;6;6M'])
  })

  it('reports a release outside the picture at the clamped edge', async () => {
    attach()
    await write('\x1b[?1016h')
    pointer('pointerdown', { button: 2, clientX: 639.5, clientY: 10 })
    pointer('pointerup', { button: 2, clientX: 900, clientY: -40, ctrlKey: true })
    expect(sent).toEqual(['\x1b[<2;640;11M', '\x1b[<18;640;1m'])
  })

  it('throttles motion to one report per 33 ms with a trailing report', async () => {
    attach()
    await write('\x1b[?1016h')
    pointer('pointermove', { clientX: 1, clientY: 1 })
    pointer('pointermove', { clientX: 2, clientY: 1 })
    pointer('pointermove', { clientX: 3, clientY: 1 })
    expect(sent).toEqual(['\x1b[<35;2;2M'])
    vi.advanceTimersByTime(33)
    expect(sent).toEqual(['\x1b[<35;2;2M', '\x1b[<35;4;2M'])
    vi.advanceTimersByTime(100)
    pointer('pointermove', { clientX: 3.4, clientY: 1 })
    expect(sent).toHaveLength(2)
  })

  it('sends pending motion at the press position before the press, with the held button in later motion', async () => {
    attach()
    await write('\x1b[?1016h')
    pointer('pointermove', { clientX: 1, clientY: 1 })
    pointer('pointermove', { clientX: 5, clientY: 1 })
    pointer('pointerdown', { button: 1, clientX: 9, clientY: 1 })
    vi.advanceTimersByTime(50)
    pointer('pointermove', { clientX: 700, clientY: 1 })
    expect(sent).toEqual(['\x1b[<35;2;2M', '\x1b[<35;10;2M', '\x1b[<1;10;2M', '\x1b[<33;640;2M'])
  })

  it('reports the wheel and suppresses the context menu only while active', async () => {
    const mouse = attach()
    const before = new MouseEvent('contextmenu', { cancelable: true })
    canvas.dispatchEvent(before)
    await write('\x1b[?1016h')
    // The test DOM's wheel events carry no pointer fields of their own.
    const wheel = (deltaY: number, altKey: boolean) => {
      const event = new WheelEvent('wheel', { deltaY, cancelable: true })
      for (const [name, value] of Object.entries({ clientX: 0, clientY: 0, altKey, shiftKey: false, ctrlKey: false })) {
        Object.defineProperty(event, name, { value })
      }
      canvas.dispatchEvent(event)
    }
    wheel(-3, true)
    wheel(3, false)
    const during = new MouseEvent('contextmenu', { cancelable: true })
    canvas.dispatchEvent(during)
    expect([before.defaultPrevented, during.defaultPrevented]).toEqual([false, true])
    expect(sent).toEqual(['\x1b[<72;1;1M', '\x1b[<65;1;1M'])
    await write('\x1b[?1016l')
    expect(mouse.active()).toBe(false)
  })

  it('forgets the held button when the mode goes off', async () => {
    attach()
    await write('\x1b[?1016h')
    pointer('pointerdown', { button: 0, clientX: 1, clientY: 1 })
    await write('\x1b[?1016l\x1b[?1016h')
    pointer('pointerup', { button: 0, clientX: 1, clientY: 1 })
    pointer('pointermove', { clientX: 3, clientY: 3 })
    expect(sent).toEqual(['\x1b[<0;2;2M', '\x1b[<35;4;4M'])
  })

  it('sends nothing while disabled', async () => {
    attach(false)
    await write('\x1b[?1016h')
    pointer('pointerdown', { button: 0, clientX: 1, clientY: 1 })
    expect(sent).toEqual([])
  })
})
