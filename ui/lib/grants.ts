// The vocabulary of capability grants, shared by the main and approval windows.

export const riskTiers = ['read_benign', 'read_sensitive', 'mutate', 'irreversible', 'execute'] as const
export type RiskTier = (typeof riskTiers)[number]

export const grantModes = ['deny', 'ask', 'allow-session', 'allow'] as const
export type GrantMode = (typeof grantModes)[number]

const PRE_GRANTABLE: readonly string[] = ['read_benign', 'read_sensitive', 'mutate']

/** Whether a capability of this tier may be allowed before it is asked for. */
export function isPreGrantable(tier: string): boolean {
  return PRE_GRANTABLE.includes(tier)
}

const ALLOWING: readonly string[] = ['allow', 'allow-session']

/** Why a mode cannot be chosen for a tier, or null when it can. */
export function grantModeConflict(tier: string, mode: string): string | null {
  if (!ALLOWING.includes(mode)) return null
  if (tier === 'execute') return "Running a command always asks you first, so it can't be allowed ahead of time."
  if (!isPreGrantable(tier)) return "Something that can't be undone asks you every time, so it can't be allowed ahead of time."
  return null
}

const MODE_WORDS: Record<GrantMode, string> = {
  deny: 'Deny',
  ask: 'Ask every time',
  'allow-session': 'Allow this session',
  allow: 'Always allow',
}

export function grantModeWords(mode: string): string {
  return Object.hasOwn(MODE_WORDS, mode) ? MODE_WORDS[mode as GrantMode] : mode
}

/** The style token that colours a tier, e.g. `--wyx-risk-read-benign`. */
export function riskColorToken(tier: RiskTier): string {
  return `--wyx-risk-${tier.replaceAll('_', '-')}`
}
