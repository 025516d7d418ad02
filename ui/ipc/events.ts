// One subscription per interface event that a page listens to. Each resolves
// to the function that removes that one listener; subscribers keep the promise.
import contract from './contract.json'
import { listen, type Unlisten } from './shell'
import type {
  ApprovalRequest,
  BridgeState,
  HostActionRequest,
  JsonObject,
  KeeperRequest,
  NavRequest,
  SignInRequestPayload,
} from './types'

const service = contract.serviceEvents
export const EVENTS = {
  bridgeState: contract.appEvents.bridgeState,
  sessionState: service['session.state'],
  killSwitchChanged: contract.appEvents.killSwitchChanged,
  approvalRequest: service['approval.request'],
  approvalResolved: service['approval.resolved'],
  hostActionRequest: service['host_action.request'],
  hostActionResolved: service['host_action.resolved'],
  keeperRequest: service['keeper.request'],
  keeperResolved: service['keeper.resolved'],
  signInRequest: service['sign_in.request'],
  signInResolved: service['sign_in.resolved'],
  invocationFinished: service['invocation.finished'],
  netState: service['net.state'],
  serveState: service['serve.state'],
  meshState: service['mesh.state'],
  poolState: service['pool.state'],
  modelState: service['model.state'],
  navigate: contract.appEvents.navigate,
  lab: contract.appEvents.lab,
} as const

type Handler<T> = (payload: T) => void

function subscribe<T>(event: string) {
  return (handler: Handler<T>): Promise<Unlisten> => listen(event, (payload) => handler(payload as T))
}

export const onBridgeState = subscribe<BridgeState>(EVENTS.bridgeState)
/** The handler receives the session state text alone; a payload without one is dropped. */
export const onSessionState = (handler: Handler<string>): Promise<Unlisten> =>
  listen(EVENTS.sessionState, (payload) => {
    const state = (payload as { state?: unknown } | null)?.state
    if (typeof state === 'string') handler(state)
  })
/** The handler receives the switch's position; a payload without a boolean `engaged` is dropped. */
export const onKillSwitchChanged = (handler: Handler<boolean>): Promise<Unlisten> =>
  listen(EVENTS.killSwitchChanged, (payload) => {
    const engaged = (payload as { engaged?: unknown } | null)?.engaged
    if (typeof engaged === 'boolean') handler(engaged)
  })
export const onApprovalRequest = subscribe<ApprovalRequest>(EVENTS.approvalRequest)
export const onApprovalResolved = subscribe<{ invocation_id: string }>(EVENTS.approvalResolved)
export const onHostActionRequest = subscribe<HostActionRequest>(EVENTS.hostActionRequest)
export const onHostActionResolved = subscribe<{ request_id: string }>(EVENTS.hostActionResolved)
export const onKeeperRequest = subscribe<KeeperRequest>(EVENTS.keeperRequest)
export const onKeeperResolved = subscribe<{ id: string }>(EVENTS.keeperResolved)
export const onSignInRequest = subscribe<SignInRequestPayload>(EVENTS.signInRequest)
export const onSignInResolved = subscribe<{ sign_in_id: string }>(EVENTS.signInResolved)
export const onInvocationFinished = subscribe<unknown>(EVENTS.invocationFinished)
export const onNetState = subscribe<JsonObject>(EVENTS.netState)
export const onServeState = subscribe<JsonObject>(EVENTS.serveState)
export const onMeshState = subscribe<JsonObject>(EVENTS.meshState)
export const onPoolState = subscribe<JsonObject>(EVENTS.poolState)
export const onModelState = subscribe<JsonObject>(EVENTS.modelState)
export const onNavigate = subscribe<NavRequest>(EVENTS.navigate)
/** The service's studio, training or publishing event, unchanged. */
export const onLab = subscribe<JsonObject>(EVENTS.lab)
