// The data table's logic as pure functions: the component only wires them to
// props, events and the live region.

/** All rows on one page. */
export const Y_DATA_TABLE_ALL_ITEMS = -1

export type YDataTableAlign = 'start' | 'center' | 'end'
export type YDataTableRow = Record<string, unknown>
export type YDataTableKey = string | number | symbol

export interface YDataTableColumn<Row extends YDataTableRow = YDataTableRow> {
  key: string
  label: string
  sortable?: boolean
  /** Default true; false leaves the column out of the search. */
  filterable?: boolean
  align?: YDataTableAlign
  width?: string
  /** The cell text; also what the search matches. */
  format?: (value: unknown, row: Row) => string
}

export type YDataTableSortDirection = 'asc' | 'desc'
export interface YDataTableSort {
  key: string
  dir: YDataTableSortDirection
}

export type YDataTableRowKey<Row extends YDataTableRow = YDataTableRow> =
  | string
  | ((row: Row) => YDataTableKey | null | undefined)

export type YDataTablePageSizeOption = number | { value: number; title: string }

const plural = (count: number) => (count === 1 ? '' : 's')

// ---- cells and search ----------------------------------------------------

export function cellText<Row extends YDataTableRow>(column: YDataTableColumn<Row>, row: Row): string {
  const value = row[column.key]
  if (column.format) return String(column.format(value, row))
  return value === null || value === undefined ? '' : String(value)
}

/** Rows where some filterable column's cell text contains the query, ignoring case. */
export function filterRows<Row extends YDataTableRow>(
  rows: readonly Row[],
  columns: readonly YDataTableColumn<Row>[],
  search: string,
): Row[] {
  const query = search.trim().toLowerCase()
  if (!query) return rows.slice()
  const searched = columns.filter((column) => column.filterable !== false)
  return rows.filter((row) => searched.some((column) => cellText(column, row).toLowerCase().includes(query)))
}

// ---- sorting ---------------------------------------------------------------

/**
 * Natural text order ignoring case and accents, for an explicit locale: the
 * order never depends on the locale the program runs under.
 */
export function createCollator(locale: string): Intl.Collator {
  return new Intl.Collator(locale, { numeric: true, sensitivity: 'base' })
}

const isAbsent = (value: unknown) => value === null || value === undefined

/** Compares two present values: numbers numerically, anything else as text. */
export function compareValues(a: unknown, b: unknown, collator: Intl.Collator): number {
  if (typeof a === 'number' && typeof b === 'number') return a < b ? -1 : a > b ? 1 : 0
  return collator.compare(String(a), String(b))
}

/**
 * A sorted copy. Absent values go last in both directions: "desc" reverses
 * the comparison, not where the absent values are placed.
 */
export function sortRows<Row extends YDataTableRow>(
  rows: readonly Row[],
  sort: YDataTableSort | null | undefined,
  collator: Intl.Collator,
): Row[] {
  const copy = rows.slice()
  if (!sort) return copy
  const sign = sort.dir === 'desc' ? -1 : 1
  return copy.sort((left, right) => {
    const a = left[sort.key]
    const b = right[sort.key]
    if (isAbsent(a)) return isAbsent(b) ? 0 : 1
    if (isAbsent(b)) return -1
    return sign * compareValues(a, b, collator)
  })
}

/** None or another column gives "asc"; "asc" gives "desc"; "desc" gives none. */
export function nextSort(current: YDataTableSort | null | undefined, key: string): YDataTableSort | null {
  if (!current || current.key !== key) return { key, dir: 'asc' }
  return current.dir === 'asc' ? { key, dir: 'desc' } : null
}

export function sortAnnouncement(sort: YDataTableSort | null, columns: readonly YDataTableColumn<never>[]): string {
  if (!sort) return 'Sort cleared'
  const label = columns.find((column) => column.key === sort.key)?.label ?? sort.key
  return `Sorted by ${label}, ${sort.dir === 'asc' ? 'ascending' : 'descending'}`
}

export function ariaSort(
  column: YDataTableColumn<never>,
  sort: YDataTableSort | null | undefined,
): 'ascending' | 'descending' | 'none' | undefined {
  if (!column.sortable) return undefined
  if (!sort || sort.key !== column.key) return 'none'
  return sort.dir === 'asc' ? 'ascending' : 'descending'
}

// ---- paging ----------------------------------------------------------------

/** The rows per page when it is a finite number above 0, else no paging (-1). */
export function effectiveItemsPerPage(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : Y_DATA_TABLE_ALL_ITEMS
}

export interface PageWindow {
  pageCount: number
  /** The page number held between 1 and the page count. */
  page: number
  offset: number
  /** Position after the last shown row. */
  end: number
}

export function pageWindow(total: number, requestedPage: number, itemsPerPage: number): PageWindow {
  if (itemsPerPage <= 0) return { pageCount: 1, page: 1, offset: 0, end: total }
  const pageCount = Math.max(1, Math.ceil(total / itemsPerPage))
  const wanted = Number.isFinite(requestedPage) ? Math.trunc(requestedPage) : 1
  const page = Math.min(Math.max(1, wanted), pageCount)
  const offset = (page - 1) * itemsPerPage
  return { pageCount, page, offset, end: Math.min(offset + itemsPerPage, total) }
}

/** "21–23 of 23"; "0 of 0" when no row is left. */
export function rangeText(total: number, window: PageWindow): string {
  if (total === 0) return '0 of 0'
  return `${window.offset + 1}–${window.end} of ${total}`
}

export function pageAnnouncement(window: PageWindow): string {
  return `Page ${window.page} of ${window.pageCount}`
}

export function searchAnnouncement(search: string, matching: number, total: number): string {
  if (!search.trim()) return `Filter cleared, ${total} row${plural(total)}`
  return `${matching} row${plural(matching)} match`
}

export interface PageSizeChoice {
  value: string
  title: string
}

/** Options as the select shows them: numbers as text, "All" for 0 and below. */
export function pageSizeChoices(options: readonly YDataTablePageSizeOption[]): PageSizeChoice[] {
  return options.map((option) =>
    typeof option === 'number'
      ? { value: String(option), title: option > 0 ? String(option) : 'All' }
      : { value: String(option.value), title: option.title },
  )
}

// ---- row keys and selection --------------------------------------------------

const identities = new WeakMap<object, symbol>()

/**
 * The key of a row without a key of its own: the row object itself stands
 * for it, so a selection stays on its rows across sorting and searching.
 */
function identityKey(row: object): symbol {
  let key = identities.get(row)
  if (!key) {
    key = Symbol('row')
    identities.set(row, key)
  }
  return key
}

/**
 * `rowKey` applied to the row; when that gives nothing, the row's identity
 * (a row that is not an object falls back to its position).
 */
export function rowKeyOf<Row extends YDataTableRow>(
  row: Row,
  rowKey: YDataTableRowKey<Row>,
  position: number,
): YDataTableKey {
  const own = typeof rowKey === 'function' ? rowKey(row) : row?.[rowKey]
  if (typeof own === 'string' || typeof own === 'number' || typeof own === 'symbol') return own
  return typeof row === 'object' && row !== null ? identityKey(row) : position
}

/** The key removed when present, appended when not. */
export function toggleKey(selected: readonly YDataTableKey[], key: YDataTableKey): YDataTableKey[] {
  return selected.includes(key) ? selected.filter((k) => k !== key) : [...selected, key]
}

export type HeaderCheckState = 'checked' | 'indeterminate' | 'unchecked'

export function headerCheckState(
  visibleKeys: readonly YDataTableKey[],
  selected: readonly YDataTableKey[],
): HeaderCheckState {
  const chosen = new Set(selected)
  const count = visibleKeys.filter((key) => chosen.has(key)).length
  if (count === 0) return 'unchecked'
  return count === visibleKeys.length ? 'checked' : 'indeterminate'
}

/** Checking the header adds the visible keys not yet selected, after the others. */
export function selectVisible(selected: readonly YDataTableKey[], visibleKeys: readonly YDataTableKey[]) {
  const chosen = new Set(selected)
  return [...selected, ...visibleKeys.filter((key) => !chosen.has(key))]
}

/** Unchecking it drops the visible keys; rows on other pages keep their state. */
export function clearVisible(selected: readonly YDataTableKey[], visibleKeys: readonly YDataTableKey[]) {
  const shown = new Set(visibleKeys)
  return selected.filter((key) => !shown.has(key))
}

export function selectionAnnouncement(count: number): string {
  return `${count} row${plural(count)} selected`
}

/**
 * A slot for each key, for drawing rows (a row element follows its slot): a
 * key keeps the slot it had, and a new key takes the slot of the key that
 * left its position, so another page or sort updates the drawn elements in
 * place. Any other new key gets a slot no row held: a row added above the
 * others is built anew rather than given the element of one that left
 * elsewhere, which would be moved there and rewritten. `previous` is in
 * drawing order, as is the result; slots stay distinct.
 */
export function reuseSlots(
  keys: readonly YDataTableKey[],
  previous: ReadonlyMap<YDataTableKey, number>,
): Map<YDataTableKey, number> {
  const staying = new Set(keys)
  const before = [...previous.keys()]
  const held = new Set(previous.values())
  const slots = new Map<YDataTableKey, number>()
  let next = 0
  keys.forEach((key, position) => {
    if (slots.has(key)) return
    let slot = previous.get(key)
    const there = before[position]
    if (slot === undefined && there !== undefined && !staying.has(there)) slot = previous.get(there)
    if (slot === undefined) {
      while (held.has(next)) next += 1
      slot = next++
    }
    slots.set(key, slot)
  })
  return slots
}
