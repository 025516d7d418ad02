// Helpers for store and component tests: stand-ins for the feature stores that
// the hub, the lab router and the navigation feed.
import { featureStores, type FeatureStores } from './featureStores'

/** Plugs stand-ins into the feature slots; undo with `resetFeatureStores`. */
export function useFeatureStores(stores: FeatureStores): void {
  Object.assign(featureStores, stores)
}

export function resetFeatureStores(): void {
  for (const key of Object.keys(featureStores) as (keyof FeatureStores)[]) delete featureStores[key]
}

/** One entry per call a stand-in received: [store, action, argument]. */
export type Received = [string, string, unknown]

/** Stand-ins for every store the event hub feeds, writing what they get into `log`. */
export function recordingHubStores(log: Received[]): FeatureStores {
  const note = (store: string, action: string) => (arg?: unknown) => {
    log.push([store, action, arg])
  }
  const queue = (store: string) => ({ enqueue: note(store, 'enqueue'), dismiss: note(store, 'dismiss') })
  return {
    approvals: () => queue('approvals'),
    hostActions: () => queue('hostActions'),
    keeperPrompts: () => queue('keeperPrompts'),
    signIns: () => ({ enqueue: note('signIns', 'enqueue'), resolved: note('signIns', 'resolved') }),
    activity: () => ({ onInvocationFinished: note('activity', 'onInvocationFinished') }),
    net: () => ({ onNetStateEvent: note('net', 'onNetStateEvent') }),
    serve: () => ({ onServeStateEvent: note('serve', 'onServeStateEvent') }),
    mesh: () => ({ onMeshStateEvent: note('mesh', 'onMeshStateEvent') }),
    models: () => ({ onModelStateEvent: note('models', 'onModelStateEvent') }),
    pool: () => ({ onPoolStateEvent: note('pool', 'onPoolStateEvent') }),
  }
}
