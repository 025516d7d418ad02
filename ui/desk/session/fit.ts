// Window sizes within what an app says it can take: its least and largest
// size and its aspect ratio.
import type { AppWindowRecord } from '../messages'
import { clamp } from './core'
import type { Size } from './types'

export const WINDOW_MIN = { w: 160, h: 120 }
export const WINDOW_MAX = { w: 8192, h: 8192 }

type Limits = Pick<AppWindowRecord, 'min' | 'max' | 'aspect'>

function holdWithin(app: Limits, w: number, h: number): Size {
  // The minimum wins over the maximum.
  if (app.max) {
    w = Math.min(w, app.max[0])
    h = Math.min(h, app.max[1])
  }
  if (app.min) {
    w = Math.max(w, app.min[0])
    h = Math.max(h, app.min[1])
  }
  return { w, h }
}

/** The content size closest to `w` × `h` that the app's limits allow. */
export function fitAppSize(app: Limits, w: number, h: number): Size {
  let size = holdWithin(app, w, h)
  if (app.aspect) {
    const [a, b] = app.aspect
    const fittedH = Math.max(1, Math.floor((size.w * b + Math.floor(a / 2)) / a))
    size = holdWithin(app, size.w, fittedH)
    const fittedW = Math.max(1, Math.floor((size.h * a + Math.floor(b / 2)) / b))
    size = holdWithin(app, fittedW, size.h)
  }
  return { w: Math.max(1, size.w), h: Math.max(1, size.h) }
}

/** The outer size of a window being dragged, fitted through its content's limits. */
export function fitAppWindow(app: Limits, frame: Size, w: number, h: number): Size {
  const content = fitAppSize(app, w - frame.w, h - frame.h)
  return {
    w: clamp(content.w + frame.w, WINDOW_MIN.w, WINDOW_MAX.w),
    h: clamp(content.h + frame.h, WINDOW_MIN.h, WINDOW_MAX.h),
  }
}
