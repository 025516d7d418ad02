// Helpers for store and component tests: stand-ins for the feature stores that
// the hub, the lab router and the navigation feed.
import { EVENTS } from '@/ipc'
import { featureStores, type FeatureStores } from './featureStores'
import { routeEvent } from './registry'

const undoRoutes: (() => void)[] = []

/** Plugs stand-ins into the feature slots; undo with `resetFeatureStores`. */
export function useFeatureStores(stores: FeatureStores): void {
  Object.assign(featureStores, stores)
}

export function resetFeatureStores(): void {
  for (const key of Object.keys(featureStores) as (keyof FeatureStores)[]) delete featureStores[key]
  for (const undo of undoRoutes.splice(0)) undo()
}

/** Routes events to stand-ins; undone by `resetFeatureStores`. */
export function useEventRoutes(table: [event: string, deliver: (payload: unknown) => void][]): void {
  for (const [event, deliver] of table) undoRoutes.push(routeEvent(event, deliver))
}

/** One entry per call a stand-in received: [store, action, argument]. */
export type Received = [string, string, unknown]

/**
 * Stand-ins for the request queues and the event feeds the hub serves, writing
 * what they get into `log`; the feeds are routed as their features route them.
 */
export function recordingHubStores(log: Received[]): FeatureStores {
  const note = (store: string, action: string) => (arg?: unknown) => {
    log.push([store, action, arg])
  }
  const queue = (store: string) => ({
    enqueue: note(store, 'enqueue'),
    enqueueListed: note(store, 'enqueueListed'),
    dismiss: note(store, 'dismiss'),
  })
  const onInvocationFinished = note('activity', 'onInvocationFinished')
  useEventRoutes([
    [EVENTS.invocationFinished, () => onInvocationFinished()],
    [EVENTS.netState, note('net', 'onNetStateEvent')],
    [EVENTS.serveState, note('serve', 'onServeStateEvent')],
    [EVENTS.meshState, note('mesh', 'onMeshStateEvent')],
    [EVENTS.modelState, note('models', 'onModelStateEvent')],
    [EVENTS.poolState, note('pool', 'onPoolStateEvent')],
  ])
  return {
    approvals: () => queue('approvals'),
    hostActions: () => queue('hostActions'),
    keeperPrompts: () => queue('keeperPrompts'),
    signIns: () => ({
      enqueue: note('signIns', 'enqueue'),
      enqueueListed: note('signIns', 'enqueueListed'),
      resolved: note('signIns', 'resolved'),
    }),
  }
}
