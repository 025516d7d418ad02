// What the capabilities answer says about this screen: the desk area's size,
// the terminal cell (from a probe of 32 "W" in the terminal font) and what a
// window frame adds around its content; and when the area was first laid out.
import { nextTick, onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue'
import type { DeskWindowRecord, ScreenInfo, Size } from '../session/types'
import { cellFromProbe, frameFrom } from './screenRules'

export interface DeskMeasureParts {
  area: Ref<HTMLElement | null>
  probe: Ref<HTMLElement | null>
  windows: () => DeskWindowRecord[]
  /** A window's outer element and its content box. */
  frameOf: (id: number) => Element | null
  contentOf: (id: number) => HTMLElement | undefined
  /** The screen's facts changed: the session decides whether to answer again. */
  changed: () => void
}

const hasSize = (element: HTMLElement | null) => !!element && element.clientWidth > 0 && element.clientHeight > 0

export function useDeskMeasure(parts: DeskMeasureParts) {
  const cell = ref<Size | null>(null)
  let frame: Size | null = null
  let layoutWaiters: Array<() => void> = []
  let observer: ResizeObserver | null = null
  let mounted = false

  function screen(): ScreenInfo {
    const area = parts.area.value
    return { w: area?.clientWidth ?? 0, h: area?.clientHeight ?? 0, dpr: window.devicePixelRatio || 1, cell: cell.value, chrome: frame }
  }

  /** Runs `done` after this rendering once the area has a size, else when it first gets one. */
  function laidOut(done: () => void) {
    if (hasSize(parts.area.value)) void nextTick(done)
    else layoutWaiters.push(done)
  }

  function measureCell() {
    const element = parts.probe.value
    if (!element) return
    const rect = element.getBoundingClientRect()
    const next = cellFromProbe(rect.width, rect.height, window.devicePixelRatio || 1)
    if (next === null || (cell.value && next.w === cell.value.w && next.h === cell.value.h)) return
    cell.value = next
    parts.changed()
  }

  // Pictures draw without a terminal frame's padding, so only other windows tell the frame.
  function measureFrame() {
    for (const win of parts.windows()) {
      if (win.state !== 'normal' || win.kind === 'fb') continue
      const outer = parts.frameOf(win.id) as HTMLElement | null
      const content = parts.contentOf(win.id)
      if (!outer || !content) continue
      const next = frameFrom({ w: outer.offsetWidth, h: outer.offsetHeight }, { w: content.offsetWidth, h: content.offsetHeight })
      if (next === null) continue
      if (!frame || frame.w !== next.w || frame.h !== next.h) {
        frame = next
        parts.changed()
      }
      return
    }
  }

  function onAreaResize() {
    if (hasSize(parts.area.value) && layoutWaiters.length > 0) {
      const waiting = layoutWaiters
      layoutWaiters = []
      for (const done of waiting) done()
    }
    measureFrame()
    parts.changed()
  }

  onMounted(() => {
    mounted = true
    // Watched from here: the windows come from the session, made after this.
    watch(() => parts.windows().map((win) => `${win.id}:${win.kind}:${win.state}`).join(), measureFrame, { flush: 'post' })
    if (typeof ResizeObserver !== 'undefined' && parts.area.value) {
      observer = new ResizeObserver(onAreaResize)
      observer.observe(parts.area.value)
    }
    measureCell()
    // The terminal font may arrive after the first measurement.
    void document.fonts?.ready.then(() => mounted && measureCell())
  })
  onBeforeUnmount(() => {
    mounted = false
    observer?.disconnect()
    layoutWaiters = []
  })

  return { screen, laidOut }
}
