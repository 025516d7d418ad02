// Pixel-precise mouse reports (SGR format) from a picture drawn over a
// terminal window, once the program has switched them on.
import type { Terminal } from '@xterm/xterm'
import { emulatorParams, pixelMouseSwitch } from './modes'

export type PictureFit = 'fill' | 'contain'

export interface Box {
  left: number
  top: number
  width: number
  height: number
}

/** The 1-based picture pixel under the pointer, or null when the pointer is off the picture. */
export function mapPointerToPicture(
  box: Box,
  pictureWidth: number,
  pictureHeight: number,
  x: number,
  y: number,
  fit: PictureFit,
  clamp: boolean,
): { x: number; y: number } | null {
  if (!(pictureWidth > 0 && pictureHeight > 0 && box.width > 0 && box.height > 0)) return null
  let { left, top, width, height } = box
  if (fit === 'contain') {
    const scale = Math.min(box.width / pictureWidth, box.height / pictureHeight)
    width = pictureWidth * scale
    height = pictureHeight * scale
    left += (box.width - width) / 2
    top += (box.height - height) / 2
  }
  let px = Math.floor(((x - left) / width) * pictureWidth)
  let py = Math.floor(((y - top) / height) * pictureHeight)
  const inside = px >= 0 && px < pictureWidth && py >= 0 && py < pictureHeight
  if (!inside) {
    if (!clamp || !Number.isFinite(px) || !Number.isFinite(py)) return null
    px = Math.min(Math.max(px, 0), pictureWidth - 1)
    py = Math.min(Math.max(py, 0), pictureHeight - 1)
  }
  return { x: px + 1, y: py + 1 }
}

export const MOUSE_MOTION = 32
export const MOUSE_NO_BUTTON = 3
export const WHEEL_UP = 64
export const WHEEL_DOWN = 65

export function mouseModifiers(event: { shiftKey: boolean; altKey: boolean; ctrlKey: boolean }): number {
  return (event.shiftKey ? 4 : 0) + (event.altKey ? 8 : 0) + (event.ctrlKey ? 16 : 0)
}

export function encodeSgrMouse(button: number, at: { x: number; y: number }, release = false): string {
  return `\x1b[<${button};${at.x};${at.y}${release ? 'm' : 'M'}`
}

const MOTION_INTERVAL = 33

export interface Clock {
  now(): number
  setTimeout(run: () => void, ms: number): unknown
  clearTimeout(timer: unknown): void
}

const realClock: Clock = {
  now: () => performance.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
}

export interface MouseReportingOptions {
  enabled: boolean | (() => boolean)
  focus: () => void
  fit: PictureFit
}

export interface MouseReporting {
  active(): boolean
  reset(): void
  dispose(): void
}

/** The picture canvas: its pixels are the picture's. */
type PictureCanvas = Pick<HTMLCanvasElement, 'width' | 'height' | 'getBoundingClientRect' | 'addEventListener' | 'removeEventListener'> &
  Partial<Pick<HTMLCanvasElement, 'setPointerCapture' | 'releasePointerCapture' | 'hasPointerCapture'>>

export function attachMouseReporting(
  terminal: Pick<Terminal, 'parser'>,
  canvas: PictureCanvas,
  send: (bytes: string) => void,
  options: MouseReportingOptions,
  clock: Clock = realClock,
): MouseReporting {
  let mode = false
  let button: number | null = null
  let pending: { x: number; y: number } | null = null
  let lastMotion: { x: number; y: number } | null = null
  let lastSentAt = -Infinity
  let timer: unknown = null
  const enabled = () => (typeof options.enabled === 'function' ? options.enabled() : options.enabled)
  const active = () => mode && enabled()

  function forget() {
    button = null
    pending = null
    lastMotion = null
    if (timer !== null) clock.clearTimeout(timer)
    timer = null
  }

  const hooks = (['h', 'l'] as const).map((finalChar) =>
    terminal.parser.registerCsiHandler({ prefix: '?', final: finalChar }, (params) => {
      const on = pixelMouseSwitch(emulatorParams(params), finalChar)
      if (on !== null) {
        mode = on
        if (!on) forget()
      }
      // The emulator still handles the other modes of the same sequence.
      return false
    }),
  )

  const position = (event: { clientX: number; clientY: number }, clamp: boolean) => {
    const rect = canvas.getBoundingClientRect()
    return mapPointerToPicture(rect, canvas.width, canvas.height, event.clientX, event.clientY, options.fit, clamp)
  }

  function sendMotion(at: { x: number; y: number }, modifiers: number) {
    if (lastMotion && lastMotion.x === at.x && lastMotion.y === at.y) return
    lastMotion = at
    lastSentAt = clock.now()
    send(encodeSgrMouse(MOUSE_MOTION + (button ?? MOUSE_NO_BUTTON) + modifiers, at))
  }

  let pendingModifiers = 0
  function flushPending() {
    timer = null
    if (!pending || !active()) return
    const at = pending
    pending = null
    sendMotion(at, pendingModifiers)
  }

  function onPointerDown(event: PointerEvent) {
    if (!active() || event.button < 0 || event.button > 2) return
    const at = position(event, false)
    if (!at) return
    event.preventDefault()
    options.focus()
    if (pending) {
      if (timer !== null) clock.clearTimeout(timer)
      timer = null
      pending = null
      sendMotion(at, mouseModifiers(event))
    }
    button = event.button
    canvas.setPointerCapture?.(event.pointerId)
    send(encodeSgrMouse(button + mouseModifiers(event), at))
  }

  function onPointerUp(event: PointerEvent) {
    if (button === null || event.button !== button) return
    const released = button
    button = null
    if (canvas.hasPointerCapture?.(event.pointerId)) canvas.releasePointerCapture?.(event.pointerId)
    if (!active()) return
    const at = position(event, true)
    if (at) send(encodeSgrMouse(released + mouseModifiers(event), at, true))
  }

  function onPointerMove(event: PointerEvent) {
    if (!active()) return
    const at = position(event, button !== null)
    if (!at) return
    pending = at
    pendingModifiers = mouseModifiers(event)
    const wait = lastSentAt + MOTION_INTERVAL - clock.now()
    if (wait <= 0) {
      if (timer !== null) clock.clearTimeout(timer)
      flushPending()
    } else if (timer === null) {
      timer = clock.setTimeout(flushPending, wait)
    }
  }

  function onWheel(event: WheelEvent) {
    if (!active() || event.deltaY === 0) return
    const at = position(event, false)
    if (!at) return
    event.preventDefault()
    send(encodeSgrMouse((event.deltaY < 0 ? WHEEL_UP : WHEEL_DOWN) + mouseModifiers(event), at))
  }

  function onContextMenu(event: Event) {
    if (active()) event.preventDefault()
  }

  const listeners: [string, (event: never) => void][] = [
    ['pointerdown', onPointerDown],
    ['pointerup', onPointerUp],
    ['pointercancel', onPointerUp],
    ['pointermove', onPointerMove],
    ['wheel', onWheel],
    ['contextmenu', onContextMenu],
  ]
  for (const [name, listener] of listeners) canvas.addEventListener(name, listener as EventListener)

  return {
    active,
    reset: forget,
    dispose() {
      forget()
      for (const hook of hooks) hook.dispose()
      for (const [name, listener] of listeners) canvas.removeEventListener(name, listener as EventListener)
    },
  }
}
