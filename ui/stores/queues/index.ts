// The four queues of requests that wait for the user, fed by the event hub in
// the main and approval windows.
import { useApprovalsStore } from './approvals'
import { useHostActionsStore } from './hostActions'
import { useKeeperPromptsStore } from './keeperPrompts'
import { useSignInsStore } from './signIns'

export { useApprovalsStore, useHostActionsStore, useKeeperPromptsStore, useSignInsStore }
export type { ApprovalDecision } from './approvals'
export type { HostActionResponse } from './hostActions'
export type { KeeperAnswer } from './keeperPrompts'
export { OUTCOME_SHOWN_MS } from './signIns'
export { DEFAULT_TIMEOUT_MS, PENDING_LIMIT, type QueueEntry } from './queue'
export { hostActionEffect, hostActionHeadline, signInOutcomeText, type SignInOutcomeText } from './words'
