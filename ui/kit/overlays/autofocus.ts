/**
 * On open, an element marked `autofocus` or `data-autofocus` inside the
 * panel takes focus instead of the first focusable one.
 */
export function focusMarkedElement(event: Event): void {
  const panel = event.target
  if (!(panel instanceof HTMLElement)) return
  const marked = panel.querySelector<HTMLElement>('[autofocus], [data-autofocus]')
  if (!marked) return
  event.preventDefault()
  marked.focus()
}

/** Attributes of a panel without a description: no dangling reference. */
export const NO_DESCRIPTION = Object.freeze({ 'aria-describedby': undefined })
