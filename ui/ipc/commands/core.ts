// Bridge, navigation, trust, device and service commands.
import type {
  ApprovalRequest,
  BridgeState,
  HostActionRequest,
  JsonObject,
  KeeperRequest,
  KillSwitchAnswer,
  NavRequest,
  PathScopeWire,
  ServiceStatus,
  SignInRequestPayload,
} from '../types'
import { takeEarlyCall } from '../shell'
import { call, callForEffect } from './call'

export const getBridgeState = () => call<BridgeState>('get_bridge_state')
export const takePendingNavigate = () => call<NavRequest | null>('take_pending_navigate')

export const getStatus = () => call<ServiceStatus>('get_status')
/** The status read the main page's first module started, once; else nothing. */
export const takeEarlyStatus = () => takeEarlyCall('get_status') as Promise<ServiceStatus> | undefined
export const setKillSwitch = (engaged: boolean) => call<KillSwitchAnswer>('set_kill_switch', { engaged })
export const getDiagnostics = () => call('get_diagnostics')
export const reconnectSession = () => call('reconnect_session')
export const deenrollDevice = (force: boolean) => call('deenroll_device', { force })
export const shutdownDaemon = () => callForEffect('shutdown_daemon')

export const focusApprovalWindow = () => callForEffect('focus_approval_window')
/** Hides the approval window when nothing waits; resolves whether it did. */
export const closeApprovalWindow = () => call<boolean>('close_approval_window')

export const listPendingApprovals = () => call<ApprovalRequest[]>('list_pending_approvals')
export const listPendingHostActions = () => call<HostActionRequest[]>('list_pending_host_actions')
export const listPendingSignIns = () => call<SignInRequestPayload[]>('list_pending_sign_ins')
export const listPendingKeeperRequests = () => call<KeeperRequest[]>('list_pending_keeper_requests')

export const respondApproval = (invocationId: string, decision: string) =>
  call<{ invocation_id: string; accepted: boolean }>('respond_approval', { invocationId, decision })
export const respondHostAction = (requestId: string, response: string, action: string, note?: string | null) =>
  call<{ request_id: string; accepted: boolean }>('respond_host_action', {
    requestId,
    response,
    action,
    note: note ?? null,
  })
export const respondKeeper = (id: string, answer: string) =>
  call<{ id: string; accepted: boolean }>('respond_keeper', { id, answer })
export const respondSignIn = (signInId: string, approve: boolean, chosenNumber?: number | null) =>
  call('respond_sign_in', { signInId, approve, chosenNumber: chosenNumber ?? null })

export const listCapabilities = () => call<JsonObject[]>('list_capabilities')
export const listGrants = () => call<JsonObject[]>('list_grants')
export const setGrant = (capability: string, mode: string, paths?: PathScopeWire | null) =>
  call<JsonObject>('set_grant', { capability, mode, paths: paths ?? null })
export const revokeGrant = (capability: string) => callForEffect('revoke_grant', { capability })
export const resetGrants = () => callForEffect('reset_grants')

export const listPlugins = () => call<JsonObject[]>('list_plugins')
export const setPluginEnabled = (pluginId: string, enabled: boolean) =>
  call<JsonObject>('set_plugin_enabled', { pluginId, enabled })
export const configurePlugin = (pluginId: string, settings: JsonObject) =>
  call<JsonObject>('configure_plugin', { pluginId, settings })

export const recentAudit = (limit: number) => call<JsonObject[]>('recent_audit', { limit })
export const verifyAudit = () =>
  call<{ chain_intact: boolean; verified_count: number | null; detail: string | null }>('verify_audit')
