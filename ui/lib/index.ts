// Display helpers shared by the main and approval windows.
export { formatBytes, formatUnixTime, shortenMiddle } from './format'
export { isSessionBroken, licenseName, sessionStateLabel } from './labels'
export { sanitizeActorName, sanitizeDisplayText, sanitizeReason, sanitizeSurface } from './sanitize'
export { default as AttributionClaim } from './AttributionClaim.vue'
export type { Attribution } from './AttributionClaim.vue'
