// The slots through which the event hub's request queues, the lab router and
// the navigation reach feature stores. A feature fills its slot from its own
// module with `provideFeatureStore` (registry.ts), as a function that returns
// the store, so that import order does not matter. Plain event feeds do not
// use slots: they are declared with `routeEvent`.
import type {
  ApprovalRequest,
  HostActionRequest,
  JsonObject,
  KeeperRequest,
  SignInRequestPayload,
} from '@/ipc'

/**
 * Requests waiting for the user's answer; `enqueue` ignores an id it already
 * holds, `enqueueListed` takes the program's own list read at start-up.
 */
export interface RequestQueue<T> {
  enqueue(request: T): void
  enqueueListed(requests: T[]): void
  dismiss(id: string): void
}

/** Sign-ins leave through `resolved`, which keeps one this window is answering. */
export interface SignInQueue {
  enqueue(request: SignInRequestPayload): void
  enqueueListed(requests: SignInRequestPayload[]): void
  resolved(signInId: string): void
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
  enrollment?: () => EnrollmentForm
  studio?: () => StudioLabFeed
  training?: () => TrainingLabFeed
  library?: () => LibraryLabFeed
}

export const featureStores: FeatureStores = {}
