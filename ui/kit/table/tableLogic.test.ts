import { describe, expect, it } from 'vitest'
import fc from 'fast-check'
import {
  ariaSort,
  clearVisible,
  createCollator,
  effectiveItemsPerPage,
  filterRows,
  headerCheckState,
  nextSort,
  pageSizeChoices,
  pageWindow,
  rangeText,
  reuseSlots,
  rowKeyOf,
  searchAnnouncement,
  selectVisible,
  sortAnnouncement,
  sortRows,
  toggleKey,
  type YDataTableColumn,
  type YDataTableRow,
} from './tableLogic'

const en = createCollator('en')
const keysOf = (rows: YDataTableRow[], field = 'id') => rows.map((row) => row[field])

describe('sortRows', () => {
  const rows = [
    { id: 'a', size: 30 },
    { id: 'b' },
    { id: 'c', size: 4 },
    { id: 'd', size: null },
    { id: 'e', size: 200 },
  ]

  it.each([
    ['asc', ['c', 'a', 'e', 'b', 'd']],
    ['desc', ['e', 'a', 'c', 'b', 'd']],
  ] as const)('numbers %s: numeric order, absent values last', (dir, order) => {
    expect(keysOf(sortRows(rows, { key: 'size', dir }, en))).toEqual(order)
  })

  it('leaves the caller’s list untouched and keeps it as is without a sort', () => {
    const before = keysOf(rows)
    sortRows(rows, { key: 'size', dir: 'asc' }, en)
    expect(keysOf(rows)).toEqual(before)
    expect(keysOf(sortRows(rows, null, en))).toEqual(before)
  })

  it('orders text naturally, ignoring case and accents', () => {
    const names = ['node 10', 'Node 2', 'émile', 'Emile b', 'node 1', 'zed']
    const sorted = sortRows(
      names.map((id) => ({ id })),
      { key: 'id', dir: 'asc' },
      en,
    )
    expect(keysOf(sorted)).toEqual(['émile', 'Emile b', 'node 1', 'Node 2', 'node 10', 'zed'])
  })

  it('collates with the locale it is given, not the one the program runs under', () => {
    const rows = [{ id: 'zebra' }, { id: 'ärm' }]
    expect(keysOf(sortRows(rows, { key: 'id', dir: 'asc' }, createCollator('en')))).toEqual(['ärm', 'zebra'])
    // Swedish puts "ä" after "z".
    expect(keysOf(sortRows(rows, { key: 'id', dir: 'asc' }, createCollator('sv')))).toEqual(['zebra', 'ärm'])
  })
})

describe('sort toggling and its texts', () => {
  const columns: YDataTableColumn[] = [
    { key: 'name', label: 'Name', sortable: true },
    { key: 'note', label: 'Note' },
  ]

  it('cycles asc, desc, none; another column starts at asc', () => {
    expect(nextSort(null, 'name')).toEqual({ key: 'name', dir: 'asc' })
    expect(nextSort({ key: 'name', dir: 'asc' }, 'name')).toEqual({ key: 'name', dir: 'desc' })
    expect(nextSort({ key: 'name', dir: 'desc' }, 'name')).toBeNull()
    expect(nextSort({ key: 'size', dir: 'desc' }, 'name')).toEqual({ key: 'name', dir: 'asc' })
  })

  it('announces and marks the sorted header', () => {
    expect(sortAnnouncement({ key: 'name', dir: 'desc' }, columns)).toBe('Sorted by Name, descending')
    expect(sortAnnouncement(null, columns)).toBe('Sort cleared')
    expect(ariaSort(columns[0], { key: 'name', dir: 'asc' })).toBe('ascending')
    expect(ariaSort(columns[0], null)).toBe('none')
    expect(ariaSort(columns[1], { key: 'note', dir: 'asc' })).toBeUndefined()
  })
})

describe('filterRows', () => {
  const columns: YDataTableColumn[] = [
    { key: 'name', label: 'Name' },
    { key: 'bytes', label: 'Size', format: (value) => `${Number(value) / 1024} KB` },
    { key: 'secret', label: 'Secret', filterable: false },
  ]
  const rows = [
    { id: 1, name: 'Alpha', bytes: 2048, secret: 'kb-hidden' },
    { id: 2, name: 'Beta', bytes: 1024, secret: null },
  ]

  it.each([
    ['  ALP ', [1]],
    ['2 kb', [1]],
    ['kb', [1, 2]],
    ['hidden', []],
    ['', [1, 2]],
  ])('%j keeps %j (formatted text searched, unfilterable column not)', (search, ids) => {
    expect(keysOf(filterRows(rows, columns, search))).toEqual(ids)
  })
})

describe('paging', () => {
  it.each([-1, 0, Number.NaN, Number.POSITIVE_INFINITY, '10', undefined])('%j turns paging off', (value) => {
    expect(effectiveItemsPerPage(value)).toBe(-1)
  })

  it.each([
    // total, page, per page → shown page, page count, range
    [23, 3, 10, 3, 3, '21–23 of 23'],
    [23, 1, 10, 1, 3, '1–10 of 23'],
    [23, 9, 10, 3, 3, '21–23 of 23'],
    [23, 0, 10, 1, 3, '1–10 of 23'],
    [23, 2, -1, 1, 1, '1–23 of 23'],
    [0, 4, 10, 1, 1, '0 of 0'],
    [20, 2, 10, 2, 2, '11–20 of 20'],
  ])('%i rows, page %i at %i per page: page %i of %i, %s', (total, page, perPage, shown, count, range) => {
    const window = pageWindow(total, page, perPage)
    expect([window.page, window.pageCount]).toEqual([shown, count])
    expect(rangeText(total, window)).toBe(range)
  })

  it('labels rows-per-page options', () => {
    expect(pageSizeChoices([10, 0, { value: 50, title: 'Fifty' }])).toEqual([
      { value: '10', title: '10' },
      { value: '0', title: 'All' },
      { value: '50', title: 'Fifty' },
    ])
  })

  it.each([
    ['net', 1, 9, '1 row match'],
    ['n', 4, 9, '4 rows match'],
    ['  ', 9, 9, 'Filter cleared, 9 rows'],
    ['', 1, 1, 'Filter cleared, 1 row'],
  ])('search %j announces %s', (search, matching, total, text) => {
    expect(searchAnnouncement(search, matching, total)).toBe(text)
  })
})

describe('row keys and selection', () => {
  it('uses the field or function, else the row’s identity, stable across positions', () => {
    const keyed = { id: 7 }
    const bare = { name: 'no id' }
    const other = { name: 'no id' }
    expect(rowKeyOf(keyed, 'id', 0)).toBe(7)
    expect(rowKeyOf(keyed, (row) => `k${row.id}`, 0)).toBe('k7')
    const key = rowKeyOf(bare, 'id', 0)
    expect(rowKeyOf(bare, 'id', 5)).toBe(key)
    expect(rowKeyOf(bare, () => null, 3)).toBe(key)
    expect(rowKeyOf(other, 'id', 0)).not.toBe(key)
  })

  it('toggles one key, keeping the order of the rest', () => {
    expect(toggleKey(['a', 'b'], 'c')).toEqual(['a', 'b', 'c'])
    expect(toggleKey(['a', 'b', 'c'], 'b')).toEqual(['a', 'c'])
  })

  it('gives the header state and its two actions over the visible rows only', () => {
    const visible = ['a', 'b', 'c', 'd', 'e']
    expect(headerCheckState(visible, [])).toBe('unchecked')
    expect(headerCheckState(visible, ['x', 'b', 'd'])).toBe('indeterminate')
    expect(headerCheckState(visible, [...visible, 'x'])).toBe('checked')
    expect(headerCheckState([], ['x'])).toBe('unchecked')
    expect(selectVisible(['x', 'b', 'd'], visible)).toEqual(['x', 'b', 'd', 'a', 'c', 'e'])
    expect(clearVisible(['x', 'b', 'd'], visible)).toEqual(['x'])
  })
})

describe('reuseSlots', () => {
  it('keeps a key in its slot, gives a new key the slot of the key that left its place or else one no key held, and never shares a slot', () => {
    const keys = fc.uniqueArray(fc.integer({ min: 0, max: 60 }), { maxLength: 40 })
    fc.assert(
      fc.property(fc.array(keys, { minLength: 1, maxLength: 6 }), (lists) => {
        let previous = new Map<number | string | symbol, number>()
        for (const list of lists) {
          const slots = reuseSlots(list, previous)
          // In drawing order, as the next call reads it.
          expect([...slots.keys()]).toEqual(list)
          expect(new Set(slots.values()).size).toBe(list.length)
          const before = [...previous.keys()]
          const held = new Set(previous.values())
          const staying = new Set<number | string | symbol>(list)
          list.forEach((key, position) => {
            const there = before[position]
            if (previous.has(key)) expect(slots.get(key)).toBe(previous.get(key))
            else if (there !== undefined && !staying.has(there)) expect(slots.get(key)).toBe(previous.get(there))
            else expect(held.has(slots.get(key)!)).toBe(false)
          })
          previous = slots
        }
      }),
    )
  })
})
