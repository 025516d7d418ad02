// How windows are named on the page: display titles that tell same-named
// windows apart, and notices that read naturally under their window's title.
import type { Launcher } from '../documents'
import type { DeskWindowRecord } from './types'

export function baseTitle(record: Pick<DeskWindowRecord, 'title' | 'kind'>): string {
  return record.title || (record.kind === 'tty' ? 'Terminal' : 'Untitled')
}

/**
 * Display titles by window id. Windows that share a base title get their id
 * after it (except window 0), so the dock and notices can tell them apart.
 * Closing windows keep their base title and do not count.
 */
export function windowTitles(windows: Record<number, DeskWindowRecord> | Iterable<DeskWindowRecord>): Record<number, string> {
  const list = Symbol.iterator in windows ? [...(windows as Iterable<DeskWindowRecord>)] : Object.values(windows)
  const uses = new Map<string, number>()
  for (const record of list) {
    if (record.closing) continue
    const base = baseTitle(record)
    uses.set(base, (uses.get(base) ?? 0) + 1)
  }
  const titles: Record<number, string> = {}
  for (const record of list) {
    const base = baseTitle(record)
    const shared = !record.closing && (uses.get(base) ?? 0) > 1 && record.id !== 0
    titles[record.id] = shared ? `${base} ${record.id}` : base
  }
  return titles
}

const capitalised = (name: string) => name.charAt(0).toUpperCase() + name.slice(1)

/**
 * A notice that starts with its app's name reads better under the window's
 * title without it: "Notes saved the file" becomes "It saved the file",
 * "Notes: done" becomes "Done".
 */
export function rewriteNotice(text: string, app: string, launcher: Launcher | null): string {
  const names = [app]
  for (const group of launcher?.groups ?? []) for (const item of group.items) names.push(item.name)
  let found = ''
  for (const name of names) {
    if (!name || name.length <= found.length) continue
    const lead = capitalised(name)
    if (text.startsWith(`${lead} `) || text.startsWith(`${lead}: `)) found = lead
  }
  if (!found) return text
  const rest = text.slice(found.length)
  if (rest.startsWith(': ')) return capitalised(rest.slice(2))
  return `It${rest}`
}
