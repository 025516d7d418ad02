// The composer's and prompt's key, history, trigger and attachment rules, as
// pure functions.

export interface EnterKeyState {
  shiftKey: boolean
  altKey: boolean
  ctrlKey: boolean
  metaKey: boolean
  isComposing?: boolean
}

/**
 * What Enter does: "send" with Control or Meta, or with `enterSends` and
 * neither Shift nor Alt; "newline" otherwise; "none" while an input method
 * is composing text.
 */
export function enterAction(key: EnterKeyState, enterSends: boolean): 'send' | 'newline' | 'none' {
  if (key.isComposing) return 'none'
  if (key.ctrlKey || key.metaKey) return 'send'
  return enterSends && !key.shiftKey && !key.altKey ? 'send' : 'newline'
}

export function canSend(state: { busy: boolean; disabled: boolean; text: string; fileCount: number }): boolean {
  return !state.busy && !state.disabled && (state.text.trim() !== '' || state.fileCount > 0)
}

/** The caret is on the text's first line (nothing but the line before it). */
export const caretOnFirstLine = (text: string, caret: number) => !text.slice(0, caret).includes('\n')
export const caretOnLastLine = (text: string, caret: number) => !text.slice(caret).includes('\n')

/**
 * Sent texts to recall with the arrow keys. The first step back puts the
 * current text aside; stepping forward past the newest entry brings it back.
 */
export function createInputHistory(limit: () => number) {
  const entries: string[] = []
  let cursor = -1
  let aside = ''

  return {
    get recalling() {
      return cursor !== -1
    },
    /** Remembers a sent text: not an empty one, not a repeat of the last. */
    record(text: string) {
      cursor = -1
      if (!text.trim() || entries[entries.length - 1] === text) return
      entries.push(text)
      const max = Math.max(0, limit())
      if (entries.length > max) entries.splice(0, entries.length - max)
    },
    /** One step back (staying on the oldest); null when there is nothing to recall. */
    older(current: string): string | null {
      if (entries.length === 0) return null
      if (cursor === -1) {
        aside = current
        cursor = entries.length - 1
      } else if (cursor > 0) cursor -= 1
      return entries[cursor]
    },
    /** One step forward; past the newest, the text put aside, and recall ends. */
    newer(): string | null {
      if (cursor === -1) return null
      if (cursor < entries.length - 1) {
        cursor += 1
        return entries[cursor]
      }
      cursor = -1
      return aside
    },
    /** Ends recall, giving back the text put aside. */
    restore(): string | null {
      if (cursor === -1) return null
      cursor = -1
      return aside
    },
    end() {
      cursor = -1
    },
  }
}

export interface TriggerWord {
  char: string
  query: string
  /** Where the word starts; it ends at the caret. */
  start: number
}

/**
 * The word before the caret (from the last space, line break or tab) when it
 * begins with a trigger; "/" counts only at the very start of the text.
 */
export function findTrigger(text: string, caret: number, triggers: readonly string[]): TriggerWord | null {
  const before = text.slice(0, caret)
  const start = Math.max(before.lastIndexOf(' '), before.lastIndexOf('\n'), before.lastIndexOf('\t')) + 1
  const word = before.slice(start)
  const char = triggers.find((trigger) => trigger !== '' && word.startsWith(trigger))
  if (char === undefined || (char === '/' && start !== 0)) return null
  return { char, query: word.slice(char.length), start }
}

export type YFileRejectionReason = 'size' | 'type'
export interface YFileRejection {
  file: File
  reason: YFileRejectionReason
}

/**
 * Whether a file matches `accept`: a ".ext" token by its name's ending
 * (ignoring case), a "type/*" token by its type's start, any other token by
 * its exact type. No tokens accept everything.
 */
export function matchesAccept(file: Pick<File, 'name' | 'type'>, accept: string): boolean {
  const tokens = accept
    .split(',')
    .map((token) => token.trim())
    .filter(Boolean)
  if (tokens.length === 0) return true
  return tokens.some((token) => {
    if (token.startsWith('.')) return file.name.toLowerCase().endsWith(token.toLowerCase())
    if (token.endsWith('/*')) return file.type.startsWith(token.slice(0, -1))
    return file.type === token
  })
}

export function fileRejection(
  file: Pick<File, 'name' | 'type' | 'size'>,
  accept: string | undefined,
  maxFileSize: number | undefined,
): YFileRejectionReason | null {
  if (maxFileSize !== undefined && file.size > maxFileSize) return 'size'
  if (accept && !matchesAccept(file, accept)) return 'type'
  return null
}

/** "512 B", "1.5 KB", "3.0 MB". */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / 1048576).toFixed(1)} MB`
}

export function rejectionText(rejection: YFileRejection, maxFileSize: number | undefined): string {
  const { file } = rejection
  if (rejection.reason === 'size') {
    return `${file.name} is too big (${formatFileSize(file.size)}, limit ${formatFileSize(maxFileSize ?? 0)}).`
  }
  return `${file.name} is not a file type you can attach here.`
}
