// Streamed events reach a store once per animation frame, however many arrive.

export type Schedule = (callback: () => void) => void

/** Runs each callback once: on the next animation frame, or after `delay` ms, whichever comes first. */
export function frameScheduler(delay = 100): Schedule {
  return (callback) => {
    let ran = false
    const once = () => {
      if (ran) return
      ran = true
      callback()
    }
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(once)
    setTimeout(once, delay)
  }
}

export interface BatchQueue<T> {
  push(item: T): void
  flushNow(): void
  readonly pending: number
  clear(): void
}

export function batchQueue<T>(handler: (items: T[]) => void, schedule: Schedule = frameScheduler()): BatchQueue<T> {
  let items: T[] = []
  let scheduled = false

  function flush() {
    scheduled = false
    if (items.length === 0) return
    const taken = items
    items = []
    handler(taken)
  }

  return {
    push(item) {
      items.push(item)
      if (!scheduled) {
        scheduled = true
        schedule(flush)
      }
    },
    flushNow: flush,
    get pending() {
      return items.length
    },
    clear() {
      items = []
      scheduled = false
    },
  }
}
