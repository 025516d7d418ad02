/**
 * Runs `callback` in a task of its own once the next frame is drawn, so that
 * work which can wait does not hold up that frame. A page with no frames to
 * draw (a hidden window) runs it after `fallbackMs`. Returns a cancel.
 */
export function afterPaint(callback: () => void, fallbackMs = 100): () => void {
  let frame = 0
  let timer: ReturnType<typeof setTimeout> | undefined
  let done = false
  const run = () => {
    if (done) return
    done = true
    cancel()
    callback()
  }
  const cancel = () => {
    if (frame) cancelAnimationFrame(frame)
    frame = 0
    clearTimeout(timer)
    timer = undefined
  }
  if (typeof requestAnimationFrame === 'function') {
    frame = requestAnimationFrame(() => {
      frame = 0
      clearTimeout(timer)
      // Past the frame's callbacks, once it has been laid out and painted.
      timer = setTimeout(run, 0)
    })
  }
  timer = setTimeout(run, fallbackMs)
  return () => {
    done = true
    cancel()
  }
}
