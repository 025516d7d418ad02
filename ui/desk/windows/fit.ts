// Window sizes an app accepts: its own limits and aspect for the content, and
// the desk's bounds for the whole window.
import type { AppWindowRecord } from '../messages'
import type { Size } from '../session/types'

export const WINDOW_MIN = { w: 160, h: 120 }
export const WINDOW_MAX = { w: 8192, h: 8192 }

type Limits = Pick<AppWindowRecord, 'min' | 'max' | 'aspect'>

// The minimum wins over the maximum.
function hold(value: number, min: number | undefined, max: number | undefined): number {
  let held = value
  if (max !== undefined) held = Math.min(held, max)
  if (min !== undefined) held = Math.max(held, min)
  return held
}

const clamp = (value: number, min: number, max: number) => Math.min(Math.max(value, min), max)

/** The content size closest to w × h that the app's limits and aspect allow. */
export function fitAppSize(limits: Limits, w: number, h: number): Size {
  const holdW = (value: number) => hold(value, limits.min?.[0], limits.max?.[0])
  const holdH = (value: number) => hold(value, limits.min?.[1], limits.max?.[1])
  let fw = holdW(w)
  let fh = holdH(h)
  const aspect = limits.aspect
  if (aspect && aspect[0] > 0 && aspect[1] > 0) {
    const [a, b] = aspect
    fh = holdH(Math.max(1, Math.floor((fw * b + Math.floor(a / 2)) / a)))
    fw = holdW(Math.max(1, Math.floor((fh * a + Math.floor(b / 2)) / b)))
  }
  return { w: Math.max(1, fw), h: Math.max(1, fh) }
}

/** The outer size of a window whose content must fit the app's limits; frame is what the window adds. */
export function fitAppWindow(limits: Limits, frame: Size, w: number, h: number): Size {
  const content = fitAppSize(limits, w - frame.w, h - frame.h)
  return {
    w: clamp(content.w + frame.w, WINDOW_MIN.w, WINDOW_MAX.w),
    h: clamp(content.h + frame.h, WINDOW_MIN.h, WINDOW_MAX.h),
  }
}
