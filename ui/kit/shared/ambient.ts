// Endless animations that only say something is going on, such as a pulsing
// light. Each change they draw costs a redraw of the window, so they stop
// while their element is out of view, and all of them keep one phase, set by
// the page's clock, so that every light of a page changes in the same frames.
import { onScopeDispose, ref, watch, type Ref } from 'vue'

type Report = (inView: boolean) => void

let observer: IntersectionObserver | null = null
const reports = new Map<Element, Report>()

function observe(element: Element, report: Report): () => void {
  if (typeof IntersectionObserver === 'undefined') return () => {}
  observer ??= new IntersectionObserver((entries) => {
    for (const entry of entries) reports.get(entry.target)?.(entry.isIntersecting)
  })
  reports.set(element, report)
  observer.observe(element)
  return () => {
    observer?.unobserve(element)
    reports.delete(element)
    // An observer left on the page, even watching nothing, costs it on every frame.
    if (reports.size === 0) {
      observer?.disconnect()
      observer = null
    }
  }
}

/** Puts every animation in `element` and below it on the page clock's phase: started at its origin. */
export function lockPhase(element: Element): void {
  if (typeof element.getAnimations !== 'function') return
  for (const animation of element.getAnimations({ subtree: true })) {
    if (animation.startTime !== 0) animation.startTime = 0
  }
}

/**
 * For a component whose `target` runs an endless animation while `wanted`:
 * true while the element is out of view (its style then stops the animation),
 * and the animation put on the shared phase each time it starts.
 */
export function useAmbientMotion(target: Readonly<Ref<Element | null | undefined>>, wanted: Readonly<Ref<boolean>>) {
  const offscreen = ref(false)
  let stop = () => {}
  watch(
    () => (wanted.value ? target.value : null),
    (element) => {
      stop()
      stop = () => {}
      offscreen.value = false
      if (element) stop = observe(element, (inView) => (offscreen.value = !inView))
    },
    { immediate: true, flush: 'post' },
  )
  watch(
    () => wanted.value && !offscreen.value && target.value,
    (element) => {
      if (element) lockPhase(element)
    },
    { immediate: true, flush: 'post' },
  )
  onScopeDispose(() => stop())
  return { offscreen }
}

/**
 * Whether a figure is following a stream of values: true when it changed
 * less than `quietMs` after its change before. Its fill then takes each value
 * at once instead of easing to it, since an easing redraws the window on every
 * frame it lasts and a stream would keep one going all the time; a change
 * after a quiet spell still eases. A busy service's states come a second or
 * two apart, so a stream is told by three seconds.
 */
export function useLiveFigure(source: () => unknown, quietMs = 3000): Readonly<Ref<boolean>> {
  const live = ref(false)
  let last = -Infinity
  watch(
    source,
    () => {
      const now = performance.now()
      live.value = now - last < quietMs
      last = now
    },
    // Before the redraw that shows the new value, so that it shows without easing.
    { flush: 'sync' },
  )
  return live
}
