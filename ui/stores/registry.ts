// Where features plug into the event hub. A feature declares what it consumes
// once, in its own `events.ts`, and the main window's entry imports every
// feature's `events.ts`; nothing central changes when a feature lands. Stores
// are looked up when an event arrives, so a store is created by its first event.
import type { JsonObject } from '@/ipc'

export type Deliver = (payload: JsonObject) => void

const routes = new Map<string, Deliver[]>()

/**
 * Hands every `event` (one of the interface's `EVENTS`) to `deliver`, in
 * arrival order. Declared at module level; returns the undo for tests.
 */
export function routeEvent(event: string, deliver: Deliver): () => void {
  const list = routes.get(event) ?? []
  list.push(deliver)
  routes.set(event, list)
  return () => {
    const at = list.indexOf(deliver)
    if (at >= 0) list.splice(at, 1)
    if (list.length === 0 && routes.get(event) === list) routes.delete(event)
  }
}

/** The events some feature consumes, with their consumers in declaration order. */
export function eventRoutes(): ReadonlyMap<string, readonly Deliver[]> {
  return routes
}
