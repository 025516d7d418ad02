// The height animation of `YExpandTransition`, run from script.

/** The first of an element's computed transition durations, in ms. */
export function firstTransitionMs(element: Element): number {
  const first = getComputedStyle(element).transitionDuration.split(',')[0]?.trim() ?? ''
  const ms = /^(\d*\.?\d+)ms$/.exec(first)
  if (ms) return Number(ms[1])
  const s = /^(\d*\.?\d+)s$/.exec(first)
  if (s) return Number(s[1]) * 1000
  return 0
}

/**
 * Calls `done` once: at the element's own height transition end, or 80 ms
 * after its computed duration, whichever comes first.
 */
export function waitForHeight(element: HTMLElement, done: () => void): () => void {
  let finished = false
  const finish = () => {
    if (finished) return
    finished = true
    element.removeEventListener('transitionend', onEnd)
    clearTimeout(timer)
    done()
  }
  const onEnd = (event: Event) => {
    if (event.target === element && (event as TransitionEvent).propertyName === 'height') finish()
  }
  element.addEventListener('transitionend', onEnd)
  const timer = setTimeout(finish, firstTransitionMs(element) + 80)
  return finish
}

/** Clears what the animation set inline. */
export function clearInline(element: HTMLElement): void {
  element.style.height = ''
  element.style.overflow = ''
  element.style.transition = ''
  element.style.boxSizing = ''
}
