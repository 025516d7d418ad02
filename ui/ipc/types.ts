// Records that cross the native border, as the pages read them. Member names
// are the wire's (snake_case); only command argument keys are camelCase.

export type JsonObject = Record<string, unknown>

export type BridgeConnectionState = 'connecting' | 'connected' | 'disconnected'

/** The bridge's connection state; `detail` is absent when there is none. */
export interface BridgeState {
  state: BridgeConnectionState
  detail?: string | null
}

export interface NavPair {
  hub?: string
  code?: string
  name?: string
  from_external_link: boolean
}

/** A navigation request; absent optional members are left out. */
export interface NavRequest {
  target: string
  section?: string
  query?: string
  plugin_id?: string
  pair?: NavPair
  model?: string
}

export interface AttributionWire {
  origin: string
  actor_name: string
  surface: string
  stated_reason: string
}

export interface ApprovalRequest {
  invocation_id: string
  capability: string
  description: string
  risk: string
  params_summary: string
  attribution: AttributionWire
  allow_remember: boolean
  prompt_timeout_seconds?: number | null
}

export interface HostActionRequest {
  request_id: string
  action: string
  note: string
  requested_at_unix_ms: number
  prompt_timeout_seconds: number
}

export interface KeeperRequest {
  id: string
  title: string
  body: string
  reassurance: string
  show_label: string
  preview: string
  stop_label: string
  program_name: string
  machine_label: string
  machine_persona: string
  key: string
  op: string
  bytes: number
  timeout_seconds: number
}

export interface SignInRequestPayload {
  sign_in_id: string
  choices: number[]
  browser: string
  ip_address: string
  signing_in_to: string
  requested_at_unix_ms: number
  expires_at_unix_ms: number
  expires_in_ms: number
}

/** The service status record; only the members the shared parts read are named. */
export interface ServiceStatus extends JsonObject {
  session_state?: string | null
  kill_switch_engaged?: boolean
  enrolled?: boolean
  version?: string
  ops?: string[]
  broken?: boolean
  hub_root_domain?: string | null
}

export interface LocatedBinary {
  path: string | null
  source: 'sidecar' | 'sibling' | 'path' | 'missing'
}

/** The service's installation and run state as the application sees it. */
export interface DaemonStatus {
  reachable: boolean
  installed: boolean
  binary: LocatedBinary
  socketPath: string
  serviceDefinitionPath: string | null
}

export interface PathScopeWire {
  roots: string[]
  deny_globs: string[]
}

export interface KillSwitchAnswer {
  engaged: boolean
}
