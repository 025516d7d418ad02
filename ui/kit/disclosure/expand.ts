// The height animation of `YExpandTransition`, run from script.

/** A CSS time ("260ms", "0.3s") in ms; 0 for anything else. */
export function durationMs(text: string): number {
  const time = text.trim()
  const ms = /^(\d*\.?\d+)ms$/.exec(time)
  if (ms) return Number(ms[1])
  const s = /^(\d*\.?\d+)s$/.exec(time)
  if (s) return Number(s[1]) * 1000
  return 0
}

/** The first of an element's computed transition durations, in ms. */
export function firstTransitionMs(element: Element): number {
  return durationMs(getComputedStyle(element).transitionDuration.split(',')[0] ?? '')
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

/**
 * The height transition over the kit's medium duration with the given easing
 * token, written out in full: WebKit keeps memory for every element whose
 * inline style uses a custom property, after the element is gone.
 */
export function heightTransition(element: Element, ease: '--y-ease' | '--y-ease-in'): string {
  const styles = getComputedStyle(element)
  const duration = styles.getPropertyValue('--y-dur-3').trim() || '0s'
  const easing = styles.getPropertyValue(ease).trim() || 'ease'
  return `height ${duration} ${easing}`
}

/** Clears what the animation set inline. */
export function clearInline(element: HTMLElement): void {
  element.style.height = ''
  element.style.overflow = ''
  element.style.transition = ''
  element.style.boxSizing = ''
}
