// The main window's pages as navigation knows them, in rail order: each page's
// id, the words of `kestrune://<word>` links that open it besides its id, and
// the values a navigation hands it, each named by the request field that
// carries it. The nav store keeps and hands values from this table alone (its
// members named for a page's values only read and write them); the views'
// manifest says how each page looks and loads.
import type { NavPair, NavRequest } from '@/ipc'
import { isRecord } from '@/lib/records'

export const SETTINGS_SECTIONS = ['service', 'updates', 'diagnostics', 'device', 'licenses'] as const
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number]

/** A section id from outside (a link, the tray) as one the Settings page knows. */
export function normalizeSettingsSection(section: unknown): SettingsSection {
  const word = typeof section === 'string' ? section.toLowerCase() : ''
  if ((SETTINGS_SECTIONS as readonly string[]).includes(word)) return word as SettingsSection
  if (word === 'reset' || word === 'danger' || word === 'shutdown') return 'device'
  return 'service'
}

/**
 * A value the nav store keeps for its page: the view reads and changes it,
 * and it outlives the view. `read` gives what a request's field makes of it;
 * undefined leaves the value as it is.
 */
export interface KeptParam<T> {
  lasts: 'kept'
  initial: T
  read(raw: unknown): T | undefined
}

/**
 * A value handed to its page once: a navigation that carries it hands the
 * page a new record of its values, which the page takes. `read` undefined
 * means the request hands nothing.
 */
export interface HandedParam<T> {
  lasts: 'handed'
  read(raw: unknown): T | undefined
  /** The link words whose requests hand it; every request for the page when absent. */
  words?: readonly string[]
}

type NavField = Exclude<keyof NavRequest, 'target'>

export interface NavPage {
  id: string
  links: readonly string[]
  params: { readonly [K in NavField]?: KeptParam<unknown> | HandedParam<unknown> }
}

const textOrNothing = (raw: unknown): string | undefined => (typeof raw === 'string' ? raw : undefined)

/** Kept text; a request that carries a text sets it, an empty one included. */
const keptText: KeptParam<string> = { lasts: 'kept', initial: '', read: textOrNothing }

/** Kept choice; every request for the page sets it to what `read` makes of the field, absent included. */
const keptChoice = <T>(read: (raw: unknown) => T): KeptParam<T> => ({ lasts: 'kept', initial: read(undefined), read })

/** Handed only when the request names one. */
const handedName: HandedParam<string> = {
  lasts: 'handed',
  read: (raw) => (typeof raw === 'string' && raw !== '' ? raw : undefined),
}

/** Handed with every request for the page, null when the request lacks it. */
const handedText: HandedParam<string | null> = { lasts: 'handed', read: (raw) => textOrNothing(raw) ?? null }

/**
 * A pairing link's values as the link gave them, handed by `pair` links only;
 * null when the link carries none, so the form drops an earlier link's mark.
 */
const handedPair: HandedParam<NavPair | null> = {
  lasts: 'handed',
  words: ['pair'],
  read: (raw) => (isRecord(raw) ? (raw as unknown as NavPair) : null),
}

export const PAGES = [
  // The enrolment form, which a pairing link fills, is on This computer.
  { id: 'status', links: ['open', 'home', 'dashboard', 'pair', 'enroll'], params: { pair: handedPair } },
  { id: 'machines', links: [], params: {} },
  { id: 'secrets', links: [], params: {} },
  { id: 'studio', links: [], params: { section: handedText, model: handedText } },
  { id: 'training', links: ['train'], params: {} },
  { id: 'library', links: [], params: {} },
  { id: 'permissions', links: [], params: { query: keptText } },
  { id: 'plugins', links: [], params: { plugin_id: handedName } },
  { id: 'donation', links: [], params: {} },
  { id: 'network', links: [], params: {} },
  { id: 'activity', links: [], params: {} },
  { id: 'settings', links: [], params: { section: keptChoice(normalizeSettingsSection) } },
] as const satisfies readonly NavPage[]

export type PageId = (typeof PAGES)[number]['id']

export const PAGE_IDS: readonly PageId[] = PAGES.map((page) => page.id)

type ParamsOf<P extends PageId> = Extract<(typeof PAGES)[number], { id: P }>['params']
type ValueOf<X> = X extends KeptParam<infer T> ? T : X extends HandedParam<infer T> ? T : never

/** The values the nav store keeps for a page. */
export type KeptValues<P extends PageId> = {
  -readonly [K in keyof ParamsOf<P> as ParamsOf<P>[K] extends KeptParam<unknown> ? K : never]: ValueOf<ParamsOf<P>[K]>
}

/** What one navigation hands a page: the values it carried, numbered so the same values twice still count. */
export type Handed<P extends PageId> = {
  readonly [K in keyof ParamsOf<P> as ParamsOf<P>[K] extends HandedParam<unknown> ? K : never]?: ValueOf<ParamsOf<P>[K]>
} & { readonly seq: number }

/** The pages that are handed values. */
export type HandedPage = { [P in PageId]: keyof Handed<P> extends 'seq' ? never : P }[PageId]

/** Values an opening of a page may carry, by the row's params; none for a page without. */
export type PageValues<P extends PageId> = [keyof ParamsOf<P>] extends [never]
  ? never
  : { [K in keyof ParamsOf<P>]?: ValueOf<ParamsOf<P>[K]> }

/** The params of a page, by the request field that carries each. */
export function paramsOf(page: PageId): NavPage['params'] {
  return PARAMS.get(page)!
}

const PARAMS = new Map<PageId, NavPage['params']>(PAGES.map((page) => [page.id, page.params]))

const LINK_WORDS = new Map<string, PageId>(
  PAGES.flatMap((page) => [page.id, ...page.links].map((word) => [word, page.id] as [string, PageId])),
)

/** The page a link's route word opens; none for a word no page takes. */
export function pageForLinkWord(word: string): PageId | undefined {
  return LINK_WORDS.get(word)
}
