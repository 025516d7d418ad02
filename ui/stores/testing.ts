// Helpers for store and component tests: stand-ins for the stores the event
// hub feeds.
import { EVENTS } from '@/ipc'
import { useApprovalsStore, useHostActionsStore, useKeeperPromptsStore, useSignInsStore } from './queues'
import { routeEvent } from './registry'

const undoRoutes: (() => void)[] = []

/** Routes events to stand-ins; undone by `resetEventRoutes`. */
export function useEventRoutes(table: [event: string, deliver: (payload: unknown) => void][]): void {
  for (const [event, deliver] of table) undoRoutes.push(routeEvent(event, deliver))
}

export function resetEventRoutes(): void {
  for (const undo of undoRoutes.splice(0)) undo()
}

/** One entry per call a stand-in received: [store, action, argument]. */
export type Received = [string, string, unknown]

/**
 * Replaces the actions the hub calls on the active Pinia's request queues, and
 * routes the event feeds as their features route them, writing what they get
 * into `log`.
 */
export function recordHubStores(log: Received[]): void {
  const note = (store: string, action: string) => (arg?: unknown) => {
    log.push([store, action, arg])
  }
  const queue = (store: string) => ({
    enqueueAll: note(store, 'enqueueAll'),
    enqueueListed: note(store, 'enqueueListed'),
    dismiss: note(store, 'dismiss'),
  })
  Object.assign(useApprovalsStore(), queue('approvals'))
  Object.assign(useHostActionsStore(), queue('hostActions'))
  Object.assign(useKeeperPromptsStore(), queue('keeperPrompts'))
  Object.assign(useSignInsStore(), {
    enqueueAll: note('signIns', 'enqueueAll'),
    enqueueListed: note('signIns', 'enqueueListed'),
    resolved: note('signIns', 'resolved'),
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
}
