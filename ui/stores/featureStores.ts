// The stores of later features that the event hub, the lab router and the
// navigation feed. Each feature adds its entry here when its store lands, as a
// function that returns the store (`approvals: () => useApprovalsStore()`), so
// that import order does not matter. Until a feature has an entry, the events
// and navigation meant for it go nowhere.
import type {
  ApprovalRequest,
  HostActionRequest,
  JsonObject,
  KeeperRequest,
  SignInRequestPayload,
} from '@/ipc'

/** Requests waiting for the user's answer; `enqueue` ignores an id it already holds. */
export interface RequestQueue<T> {
  enqueue(request: T): void
  dismiss(id: string): void
}

/** Sign-ins leave through `resolved`, which keeps one this window is answering. */
export interface SignInQueue {
  enqueue(request: SignInRequestPayload): void
  resolved(signInId: string): void
}

export interface ActivityFeed {
  onInvocationFinished(): void
}

export interface NetFeed {
  onNetStateEvent(payload: JsonObject): void
}
export interface ServeFeed {
  onServeStateEvent(payload: JsonObject): void
}
export interface MeshFeed {
  onMeshStateEvent(payload: JsonObject): void
}
export interface ModelsFeed {
  onModelStateEvent(payload: JsonObject): void
}
export interface PoolFeed {
  onPoolStateEvent(payload: JsonObject): void
}

/** The enrolment form's fields that a "pair" navigation fills. */
export interface EnrollmentForm {
  hub: string
  code: string
  deviceName: string
  prefillFromExternalLink: boolean
}

export interface StudioLabFeed {
  onLabEvent(event: JsonObject): void
  loadModels(): unknown
}
export interface TrainingLabFeed {
  onLabEvent(event: JsonObject): void
  /** Jobs by id; the router reads a job's state before the store takes an event. */
  readonly jobs: ReadonlyMap<string, { state?: unknown }>
}
export interface LibraryLabFeed {
  onLabEvent(event: JsonObject): void
}

export interface FeatureStores {
  approvals?: () => RequestQueue<ApprovalRequest>
  hostActions?: () => RequestQueue<HostActionRequest>
  keeperPrompts?: () => RequestQueue<KeeperRequest>
  signIns?: () => SignInQueue
  activity?: () => ActivityFeed
  net?: () => NetFeed
  serve?: () => ServeFeed
  mesh?: () => MeshFeed
  models?: () => ModelsFeed
  pool?: () => PoolFeed
  enrollment?: () => EnrollmentForm
  studio?: () => StudioLabFeed
  training?: () => TrainingLabFeed
  library?: () => LibraryLabFeed
}

export const featureStores: FeatureStores = {}
