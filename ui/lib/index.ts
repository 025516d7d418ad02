// Display helpers shared by the main and approval windows.
export { asSentence, failureText, messageOf } from './failure'
export type { FailureRules } from './failure'
export { formatBytes, formatUnixTime, shortenMiddle } from './format'
export { HOME_SERVICE_FALLBACK, homeServiceName } from './homeService'
export { isSessionBroken, licenseName, sessionStateLabel } from './labels'
export { sanitizeActorName, sanitizeDisplayText, sanitizeMultiline, sanitizeReason, sanitizeSurface } from './sanitize'
export { default as AttributionClaim } from './AttributionClaim.vue'
export type { Attribution } from './AttributionClaim.vue'
export {
  grantModeConflict,
  grantModeWords,
  grantModes,
  isPreGrantable,
  isRiskTier,
  riskColorToken,
  riskTiers,
} from './grants'
export type { GrantMode, RiskTier } from './grants'
export { isPluginCapability, splitPluginCapability } from './plugins'
export type { PluginCapabilityName } from './plugins'
export { default as PluginBadge } from './PluginBadge.vue'
