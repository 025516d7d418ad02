const SESSION_STATE_LABELS = new Map<string, string>([
  ['connected', 'Connected'],
  ['connecting', 'Connecting'],
  ['offline', 'Offline'],
  ['revoked', 'Revoked'],
  ['reenroll_required', 'Re-enrollment required'],
  ['broken', 'Needs reset'],
  ['not_enrolled', 'Not enrolled'],
])

/** The words for a session state; null (nothing to show) for any other state. */
export function sessionStateLabel(state: string | null | undefined): string | null {
  return typeof state === 'string' ? (SESSION_STATE_LABELS.get(state) ?? null) : null
}

/** The session states that need the user to reset this computer. */
export function isSessionBroken(state: string | null | undefined): boolean {
  return state === 'revoked' || state === 'reenroll_required' || state === 'broken'
}

const LICENSE_NAMES = new Map<string, string>([
  ['apache-2.0', 'Apache 2.0'],
  ['mit', 'MIT'],
  ['bsd-3-clause', 'BSD 3-Clause'],
  ['gpl-3.0', 'GPL 3.0'],
  ['agpl-3.0', 'AGPL 3.0'],
  ['cc-by-4.0', 'CC BY 4.0'],
  ['cc-by-sa-4.0', 'CC BY-SA 4.0'],
  ['llama3', 'Llama 3 Community License'],
  ['gemma-terms', 'Gemma Terms of Use'],
  ['openrail', 'OpenRAIL'],
  ['unlicense', 'Unlicense'],
])

/** A licence's display name; an unknown id comes back unchanged. */
export function licenseName(id: string | null | undefined): string {
  if (typeof id !== 'string' || id.trim() === '') return 'License not listed'
  return LICENSE_NAMES.get(id.trim().toLowerCase()) ?? id
}
