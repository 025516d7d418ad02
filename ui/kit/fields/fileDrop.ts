export type YFileRejectionReason = 'size' | 'type'

export interface YFileRejection {
  file: File
  reason: YFileRejectionReason
}

/** The comma-separated tokens of an `accept` text, trimmed, empty ones dropped. */
export function acceptTokens(accept: string | undefined): string[] {
  if (!accept) return []
  return accept
    .split(',')
    .map((token) => token.trim())
    .filter((token) => token !== '')
}

function matchesToken(file: File, token: string): boolean {
  if (token.startsWith('.')) return file.name.toLowerCase().endsWith(token.toLowerCase())
  if (token.endsWith('/*')) return file.type.startsWith(token.slice(0, -1))
  return file.type === token
}

/**
 * Why a file is refused, or `null` when it is accepted: too large first,
 * then a type that no `accept` token matches (no tokens accept everything).
 */
export function fileRejection(file: File, accept: string | undefined, maxSize: number | undefined): YFileRejectionReason | null {
  if (maxSize !== undefined && file.size > maxSize) return 'size'
  const tokens = acceptTokens(accept)
  if (tokens.length > 0 && !tokens.some((token) => matchesToken(file, token))) return 'type'
  return null
}

export interface IntakeOptions {
  accept?: string
  maxSize?: number
  multiple: boolean
}

export interface IntakeResult {
  /** The new selection, or `null` when no file was accepted (it stays). */
  selection: File[] | null
  rejected: YFileRejection[]
}

/** Files arriving from the picker or a drop, checked against the options. */
export function takeFiles(incoming: readonly File[], current: readonly File[], options: IntakeOptions): IntakeResult {
  const considered = options.multiple ? incoming : incoming.slice(0, 1)
  const accepted: File[] = []
  const rejected: YFileRejection[] = []
  for (const file of considered) {
    const reason = fileRejection(file, options.accept, options.maxSize)
    if (reason) rejected.push({ file, reason })
    else accepted.push(file)
  }
  if (accepted.length === 0) return { selection: null, rejected }
  return { selection: options.multiple ? [...current, ...accepted] : accepted, rejected }
}

/** "{n} B" below 1024 bytes, then KB and MB to one decimal. */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / 1048576).toFixed(1)} MB`
}

/** "{n} file{s} rejected: name (too large), other (unsupported type)". */
export function rejectionSummary(rejected: readonly YFileRejection[]): string {
  const entries = rejected.map(({ file, reason }) => `${file.name} (${reason === 'size' ? 'too large' : 'unsupported type'})`)
  return `${rejected.length} file${rejected.length > 1 ? 's' : ''} rejected: ${entries.join(', ')}`
}
