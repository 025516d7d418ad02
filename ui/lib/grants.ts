// The shared words of capability grants: risk tiers, from least to most
// dangerous, and the modes a grant can take.

export const riskTiers = ['read_benign', 'read_sensitive', 'mutate', 'irreversible', 'execute'] as const
export type RiskTier = (typeof riskTiers)[number]

export const grantModes = ['deny', 'ask', 'allow-session', 'allow'] as const
export type GrantMode = (typeof grantModes)[number]

const PRE_GRANTABLE: ReadonlySet<unknown> = new Set<RiskTier>(['read_benign', 'read_sensitive', 'mutate'])

export function isRiskTier(value: unknown): value is RiskTier {
  return (riskTiers as readonly unknown[]).includes(value)
}

/** Whether a capability of this tier may be allowed before it is asked for. */
export function isPreGrantable(tier: unknown): boolean {
  return PRE_GRANTABLE.has(tier)
}

/** The style token that colours a tier, e.g. `--wyx-risk-read-benign`. */
export function riskColorToken(tier: RiskTier): string {
  return `--wyx-risk-${tier.replaceAll('_', '-')}`
}

const ALLOWING_MODES: ReadonlySet<unknown> = new Set<GrantMode>(['allow', 'allow-session'])

/** Why `mode` cannot be chosen for a capability of `tier`, or null when it can. */
export function grantModeConflict(tier: unknown, mode: unknown): string | null {
  if (!ALLOWING_MODES.has(mode)) return null
  if (tier === 'execute') return "Running a command always asks you first, so it can't be allowed ahead of time."
  if (tier === 'irreversible') {
    return "Something that can't be undone asks you every time, so it can't be allowed ahead of time."
  }
  return null
}

const MODE_WORDS: Record<GrantMode, string> = {
  deny: 'Deny',
  ask: 'Ask every time',
  'allow-session': 'Allow this session',
  allow: 'Always allow',
}

export function grantModeWords(mode: GrantMode): string {
  return MODE_WORDS[mode]
}
