// Where features plug into the event hub. A feature declares what it consumes
// once, in its own `events.ts`; the main window's entry names each feature's
// events and loads its `events.ts` with the first of them (`routeOnLoad`), so
// nothing central changes when a feature lands and no feature's code runs at
// start. Stores are looked up when an event arrives, so a store is created by
// its first event.
import type { JsonObject } from '@/ipc'

export type Deliver = (payload: JsonObject) => void

const routes = new Map<string, Deliver[]>()

/** Events whose consumers are still loading, with what arrived for them meanwhile. */
interface Gate {
  load: () => Promise<unknown>
  loading: boolean
  held: [event: string, payload: JsonObject][]
}
const gates = new Map<string, Gate>()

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
    if (list.length === 0 && routes.get(event) === list && !gates.has(event)) routes.delete(event)
  }
}

/**
 * Declares `events` as consumed by what `load` brings (modules that call
 * `routeEvent`), loaded when the first of them arrives. What arrives before
 * it has loaded is held and then delivered in arrival order, across all of
 * `events`, ahead of anything later. A failed load is tried again with the
 * next of these events, still holding what came before. Returns the undo for
 * tests.
 */
export function routeOnLoad(events: readonly string[], loadConsumers: () => Promise<unknown>): () => void {
  const close = () => {
    for (const [event, holder] of gates) if (holder === gate) gates.delete(event)
  }
  const gate: Gate = {
    loading: false,
    held: [],
    load: () =>
      loadConsumers().then(
        () => {
          close()
          for (const [event, payload] of gate.held.splice(0)) {
            try {
              deliverEvent(event, payload)
            } catch (error) {
              // One consumer's fault costs no other held event; it still surfaces.
              queueMicrotask(() => {
                throw error
              })
            }
          }
        },
        (error: unknown) => {
          gate.loading = false
          throw error
        },
      ),
  }
  for (const event of events) {
    gates.set(event, gate)
    if (!routes.has(event)) routes.set(event, [])
  }
  return () => {
    close()
    for (const event of events) if (routes.get(event)?.length === 0) routes.delete(event)
  }
}

/** The hub's delivery of one routed event: to its consumers in declaration order, or held while they load. */
export function deliverEvent(event: string, payload: JsonObject): void {
  const gate = gates.get(event)
  if (gate) {
    gate.held.push([event, payload])
    if (!gate.loading) {
      gate.loading = true
      void gate.load()
    }
    return
  }
  for (const deliver of [...(routes.get(event) ?? [])]) deliver(payload)
}

/** The events some feature consumes, with their consumers in declaration order (none yet while they load). */
export function eventRoutes(): ReadonlyMap<string, readonly Deliver[]> {
  return routes
}
