// The event hub of the main and approval windows: hands each interface event to
// its store, and on mount loads what happened before the page listened. The
// bridge, session and request-queue events are its own; every other event goes
// to the features that declared it (`routeEvent`).
import { onMounted, onUnmounted } from 'vue'
import {
  getBridgeState,
  listen,
  listPendingApprovals,
  listPendingHostActions,
  listPendingKeeperRequests,
  listPendingSignIns,
  onApprovalRequest,
  onApprovalResolved,
  onBridgeState,
  onHostActionRequest,
  onHostActionResolved,
  onKeeperRequest,
  onKeeperResolved,
  onKillSwitchChanged,
  onSessionState,
  onSignInRequest,
  onSignInResolved,
  type ApprovalRequest,
  type BridgeConnectionState,
  type HostActionRequest,
  type JsonObject,
  type KeeperRequest,
  type SignInRequestPayload,
} from '@/ipc'
import { listOf } from '@/lib/records'
import { useConnectionStore } from './connection'
import { unlistenOnUnmount } from './lifetime'
import { useApprovalsStore, useHostActionsStore, useKeeperPromptsStore, useSignInsStore } from './queues'
import { deliverEvent, eventRoutes } from './registry'

type QueueName = 'approvals' | 'hostActions' | 'signIns' | 'keeperPrompts'

/** The member that identifies a request of each queue, in its request and its resolved event. */
const ID_KEYS: Record<QueueName, string> = {
  approvals: 'invocation_id',
  hostActions: 'request_id',
  signIns: 'sign_in_id',
  keeperPrompts: 'id',
}

/**
 * What arrived by event while the start-up snapshot was being read: the
 * snapshot is older than any of it, so it must not undo it.
 */
interface SnapshotWatch {
  bridgeStateSeen: boolean
  resolved: Record<QueueName, Set<unknown>>
}

const member = (payload: unknown, key: string): unknown =>
  typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>)[key] : undefined

const BRIDGE_STATES: readonly unknown[] = ['connecting', 'connected', 'disconnected']

/** The state and detail of a bridge-state payload, or null for one that carries no known state. */
function bridgeStateOf(payload: unknown): { state: BridgeConnectionState; detail: string | null } | null {
  const state = member(payload, 'state')
  if (!BRIDGE_STATES.includes(state)) return null
  const detail = member(payload, 'detail')
  return { state: state as BridgeConnectionState, detail: typeof detail === 'string' ? detail : null }
}

/** Call in the setup of a window's root component. */
export function subscribeBridge(): void {
  const connection = useConnectionStore()
  connection.prefetchStatus()
  // Looked up per event, so each queue's store is made by its first request.
  const approvals = () => useApprovalsStore()
  const hostActions = () => useHostActionsStore()
  const signIns = () => useSignInsStore()
  const keeperPrompts = () => useKeeperPromptsStore()

  let watch: SnapshotWatch | null = null
  let mounted = false

  /**
   * Requests of one kind delivered together reach their queue together, at
   * the end of the delivery, as one change; a resolved event of that kind
   * hands on what waits first, so the two keep their order.
   */
  function arrivals<T>(enqueueAll: (requests: T[]) => void) {
    let waiting: T[] = []
    const handOn = () => {
      if (waiting.length === 0) return
      const taken = waiting
      waiting = []
      enqueueAll(taken)
    }
    const add = (request: T) => {
      if (waiting.push(request) === 1) queueMicrotask(handOn)
    }
    return { add, handOn }
  }
  const approvalArrivals = arrivals((requests: ApprovalRequest[]) => approvals().enqueueAll(requests))
  const hostActionArrivals = arrivals((requests: HostActionRequest[]) => hostActions().enqueueAll(requests))
  const keeperArrivals = arrivals((requests: KeeperRequest[]) => keeperPrompts().enqueueAll(requests))
  const signInArrivals = arrivals((requests: SignInRequestPayload[]) => signIns().enqueueAll(requests))

  /** Takes a request off its queue, after what arrived before it, and notes it for a snapshot being read. */
  function resolvedBy(queue: QueueName, arrived: { handOn: () => void }, remove: (id: string) => void) {
    return (payload: unknown) => {
      arrived.handOn()
      const id = member(payload, ID_KEYS[queue])
      watch?.resolved[queue].add(id)
      remove(id as string)
    }
  }

  const handles = [
    onBridgeState((payload) => {
      const bridge = bridgeStateOf(payload)
      if (!bridge) return
      if (watch) watch.bridgeStateSeen = true
      connection.setBridgeState(bridge.state, bridge.detail)
    }),
    onSessionState((state) => connection.applySessionState(state)),
    onKillSwitchChanged((engaged) => connection.applyKillSwitch(engaged)),
    onApprovalRequest(approvalArrivals.add),
    onApprovalResolved(resolvedBy('approvals', approvalArrivals, (id) => approvals().dismiss(id))),
    onHostActionRequest(hostActionArrivals.add),
    onHostActionResolved(resolvedBy('hostActions', hostActionArrivals, (id) => hostActions().dismiss(id))),
    onKeeperRequest(keeperArrivals.add),
    onKeeperResolved(resolvedBy('keeperPrompts', keeperArrivals, (id) => keeperPrompts().dismiss(id))),
    onSignInRequest(signInArrivals.add),
    onSignInResolved(resolvedBy('signIns', signInArrivals, (id) => signIns().resolved(id))),
    // One listener per routed event, whatever the number of its consumers.
    ...[...eventRoutes().keys()].map((event) => listen(event, (payload) => deliverEvent(event, payload as JsonObject))),
  ]

  async function takeSnapshot(): Promise<void> {
    const current: SnapshotWatch = {
      bridgeStateSeen: false,
      resolved: { approvals: new Set(), hostActions: new Set(), signIns: new Set(), keeperPrompts: new Set() },
    }
    watch = current
    try {
      const [bridge, approvalList, hostActionList, signInList, keeperList] = await Promise.all([
        getBridgeState(),
        listPendingApprovals(),
        listPendingHostActions(),
        listPendingSignIns(),
        // Alone among the lists, a failed key-holder list does not cost the rest.
        listPendingKeeperRequests().catch(() => []),
      ])
      if (!mounted) return
      const snapshotBridge = bridgeStateOf(bridge)
      if (snapshotBridge && !current.bridgeStateSeen) {
        connection.setBridgeState(snapshotBridge.state, snapshotBridge.detail)
      }
      const enqueueListed = <T>(queue: QueueName, list: unknown, enqueue: (requests: T[]) => void) => {
        const pending = listOf<T>(list).filter((request) => !current.resolved[queue].has(member(request, ID_KEYS[queue])))
        if (pending.length > 0) enqueue(pending)
      }
      enqueueListed('approvals', approvalList, (r: ApprovalRequest[]) => approvals().enqueueListed(r))
      enqueueListed('hostActions', hostActionList, (r: HostActionRequest[]) => hostActions().enqueueListed(r))
      enqueueListed('signIns', signInList, (r: SignInRequestPayload[]) => signIns().enqueueListed(r))
      enqueueListed('keeperPrompts', keeperList, (r: KeeperRequest[]) => keeperPrompts().enqueueListed(r))
    } catch {
      // Abandoned whole: the listeners stay, and the next bridge-state event
      // brings the state.
    } finally {
      if (watch === current) watch = null
    }
  }

  onMounted(() => {
    mounted = true
    void takeSnapshot()
  })
  onUnmounted(() => {
    mounted = false
  })
  unlistenOnUnmount(handles)
}
