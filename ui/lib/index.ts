// Display helpers shared by the main and approval windows.
export { formatBytes, formatUnixTime } from './format'
export { HOME_SERVICE_NAME } from './homeService'
export { isSessionBroken, licenseName, sessionStateLabel } from './labels'
export { sanitizeActorName, sanitizeDisplayText, sanitizeReason, sanitizeSurface } from './sanitize'
export { default as AttributionClaim } from './AttributionClaim.vue'
export type { Attribution } from './AttributionClaim.vue'
