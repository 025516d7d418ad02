// The main window's feature events: each feature's `events.ts` loads with the
// first event its page consumes, not with the page, so a feature that hears
// nothing at start costs nothing at start.
import { routeOnLoad } from '@/stores/registry'
import { PAGE_MANIFEST, type PageRow } from '@/views/manifest'

type Routed = Pick<PageRow, 'events' | 'routes'>

/**
 * The pages' events in groups that load together: pages that share an event
 * (the lab's pages) load as one, so the routing they share finds every store
 * and their events keep one order.
 */
export function featureEventGroups(rows: readonly Routed[]): { events: string[]; loads: (() => Promise<unknown>)[] }[] {
  let groups: { events: Set<string>; loads: Set<() => Promise<unknown>> }[] = []
  for (const row of rows) {
    if (!row.routes || row.events.length === 0) continue
    const joined = { events: new Set(row.events), loads: new Set([row.routes]) }
    groups = groups.filter((group) => {
      if (![...group.events].some((event) => joined.events.has(event))) return true
      group.events.forEach((event) => joined.events.add(event))
      group.loads.forEach((load) => joined.loads.add(load))
      return false
    })
    groups.push(joined)
  }
  return groups.map((group) => ({ events: [...group.events], loads: [...group.loads] }))
}

/** Declares every page's events to the hub; call before the hub subscribes. */
export function routeFeatureEvents(rows: readonly Routed[] = PAGE_MANIFEST): () => void {
  const undo = featureEventGroups(rows).map(({ events, loads }) =>
    routeOnLoad(events, () => Promise.all(loads.map((load) => load()))),
  )
  return () => undo.forEach((step) => step())
}
