import { isRiskTier, riskColorToken, type RiskTier } from '@/lib/grants'

const RISK_WORDS: Record<RiskTier, string> = {
  read_benign: 'Looks around',
  read_sensitive: 'Reads your things',
  mutate: 'Changes things',
  irreversible: "Can't be undone",
  execute: 'Runs a command',
}

/** The approval card's words and colour for a risk; a tier it does not know is said plainly. */
export function approvalRisk(risk: unknown): { words: string; color: string } {
  if (!isRiskTier(risk)) return { words: 'Unknown risk', color: 'var(--y-ink-dim)' }
  return { words: RISK_WORDS[risk], color: `var(${riskColorToken(risk)})` }
}
