// The event hub of the main and approval windows: hands each interface event to
// its store, and on mount loads what happened before the page listened.
import { onMounted, onUnmounted } from 'vue'
import {
  getBridgeState,
  listPendingApprovals,
  listPendingHostActions,
  listPendingKeeperRequests,
  listPendingSignIns,
  onApprovalRequest,
  onApprovalResolved,
  onBridgeState,
  onHostActionRequest,
  onHostActionResolved,
  onInvocationFinished,
  onKeeperRequest,
  onKeeperResolved,
  onMeshState,
  onModelState,
  onNetState,
  onPoolState,
  onServeState,
  onSessionState,
  onSignInRequest,
  onSignInResolved,
  type BridgeConnectionState,
} from '@/ipc'
import { useConnectionStore } from './connection'
import { featureStores } from './featureStores'
import { unlistenOnUnmount } from './lifetime'

type QueueName = 'approvals' | 'hostActions' | 'signIns' | 'keeperPrompts'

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

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : [])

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
  const approvals = featureStores.approvals?.()
  const hostActions = featureStores.hostActions?.()
  const signIns = featureStores.signIns?.()
  const keeperPrompts = featureStores.keeperPrompts?.()
  const activity = featureStores.activity?.()
  const net = featureStores.net?.()
  const serve = featureStores.serve?.()
  const mesh = featureStores.mesh?.()
  const models = featureStores.models?.()
  const pool = featureStores.pool?.()

  let watch: SnapshotWatch | null = null
  let mounted = false

  function resolved(queue: QueueName, id: unknown): void {
    watch?.resolved[queue].add(id)
  }

  const handles = [
    onBridgeState((payload) => {
      const bridge = bridgeStateOf(payload)
      if (!bridge) return
      if (watch) watch.bridgeStateSeen = true
      connection.setBridgeState(bridge.state, bridge.detail)
    }),
    onSessionState((state) => connection.applySessionState(state)),
    onApprovalRequest((request) => approvals?.enqueue(request)),
    onApprovalResolved((payload) => {
      const id = member(payload, 'invocation_id')
      resolved('approvals', id)
      approvals?.dismiss(id as string)
    }),
    onHostActionRequest((request) => hostActions?.enqueue(request)),
    onHostActionResolved((payload) => {
      const id = member(payload, 'request_id')
      resolved('hostActions', id)
      hostActions?.dismiss(id as string)
    }),
    onKeeperRequest((request) => keeperPrompts?.enqueue(request)),
    onKeeperResolved((payload) => {
      const id = member(payload, 'id')
      resolved('keeperPrompts', id)
      keeperPrompts?.dismiss(id as string)
    }),
    onSignInRequest((request) => signIns?.enqueue(request)),
    onSignInResolved((payload) => {
      const id = member(payload, 'sign_in_id')
      resolved('signIns', id)
      signIns?.resolved(id as string)
    }),
    onInvocationFinished(() => activity?.onInvocationFinished()),
    onNetState((payload) => net?.onNetStateEvent(payload)),
    onServeState((payload) => serve?.onServeStateEvent(payload)),
    onMeshState((payload) => mesh?.onMeshStateEvent(payload)),
    onModelState((payload) => models?.onModelStateEvent(payload)),
    onPoolState((payload) => pool?.onPoolStateEvent(payload)),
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
        // The key holder may be missing from the service; that is no reason to drop the rest.
        listPendingKeeperRequests().catch(() => []),
      ])
      if (!mounted) return
      const snapshotBridge = bridgeStateOf(bridge)
      if (snapshotBridge && !current.bridgeStateSeen) {
        connection.setBridgeState(snapshotBridge.state, snapshotBridge.detail)
      }
      const fresh = (queue: QueueName, id: unknown) => !current.resolved[queue].has(id)
      for (const r of listOf<typeof approvalList[number]>(approvalList))
        if (fresh('approvals', r.invocation_id)) approvals?.enqueue(r)
      for (const r of listOf<typeof hostActionList[number]>(hostActionList))
        if (fresh('hostActions', r.request_id)) hostActions?.enqueue(r)
      for (const r of listOf<typeof signInList[number]>(signInList))
        if (fresh('signIns', r.sign_in_id)) signIns?.enqueue(r)
      for (const r of listOf<typeof keeperList[number]>(keeperList))
        if (fresh('keeperPrompts', r.id)) keeperPrompts?.enqueue(r)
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
