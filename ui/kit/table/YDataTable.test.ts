import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { h, nextTick, type Component } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { YConfigProvider } from '../config'
import YDataTable from './YDataTable.vue'
import type { YDataTableCellProps } from './YDataTableBodyRow'
import type { YDataTableColumn, YDataTableKey, YDataTableRow } from './tableLogic'

const columns: YDataTableColumn[] = [
  { key: 'name', label: 'Name', sortable: true },
  { key: 'size', label: 'Size', sortable: true, align: 'end' },
]

const numbered = (count: number) =>
  Array.from({ length: count }, (_, i) => ({ id: i + 1, name: `node ${i + 1}`, size: i * 10 }))
type Numbered = ReturnType<typeof numbered>

function mountTable(props: Record<string, unknown>) {
  return mount(YDataTable, { props: { columns, rows: numbered(23), ...props } as never })
}

/** Runs the frames a long page is drawn over, until none is asked for. */
async function drawFrames(wrapper: VueWrapper, each?: () => void) {
  for (let frame = 0; vi.getTimerCount() > 0; frame += 1) {
    if (frame > 50) throw new Error('the table kept asking for frames')
    vi.advanceTimersToNextFrame()
    await nextTick()
    each?.()
  }
  return wrapper
}
const frameTimers = () => vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] })

const announced = (wrapper: Pick<VueWrapper, 'get'>) => wrapper.get('[role="status"]').text()
const range = (wrapper: Pick<VueWrapper, 'get'>) => wrapper.get('.y-data-table__range').text()

describe('YDataTable paging', () => {
  it('shows 21–23 of 23 on page 3; a new rows-per-page value returns to page 1 and reports both', async () => {
    const wrapper = mount(YDataTable, {
      props: { columns, rows: numbered(23), itemsPerPage: 10, page: 3 } as never,
      attachTo: document.body,
    })
    expect(range(wrapper)).toBe('21–23 of 23')
    expect(wrapper.findAll('tbody tr')).toHaveLength(3)

    // The rows-per-page select opens its list in a portal on the page.
    await wrapper.get('.y-data-table__page-size .y-select__trigger').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    const option = [...document.querySelectorAll<HTMLElement>('.y-select__item')].find((row) => row.textContent === '25')!
    option.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }))
    await flushPromises()
    expect(wrapper.emitted('update:itemsPerPage')).toEqual([[25]])
    expect(wrapper.emitted('update:page')).toEqual([[1]])
    expect(range(wrapper)).toBe('1–23 of 23')
    expect(announced(wrapper)).toBe('Page 1 of 1')
    wrapper.unmount()
    document.body.innerHTML = ''
  })

  it('holds a page beyond the last at the last page without emitting anything', () => {
    const wrapper = mountTable({ itemsPerPage: 10, page: 9 })
    expect(range(wrapper)).toBe('21–23 of 23')
    expect(wrapper.get('[data-selected]').text()).toBe('3')
    expect(wrapper.emitted('update:page')).toBeUndefined()
  })

  it.each([-1, 0, Number.NaN])('with %s rows per page shows every row and no footer', (itemsPerPage) => {
    const wrapper = mountTable({ itemsPerPage })
    expect(wrapper.findAll('tbody tr')).toHaveLength(23)
    expect(wrapper.find('.y-data-table__footer').exists()).toBe(false)
  })

  it('moves by its pagination and announces the page', async () => {
    const wrapper = mountTable({ itemsPerPage: 10 })
    await wrapper.get('[aria-label="Next page"]').trigger('click')
    expect(wrapper.emitted('update:page')).toEqual([[2]])
    expect(range(wrapper)).toBe('11–20 of 23')
    expect(announced(wrapper)).toBe('Page 2 of 3')
  })
})

describe('YDataTable search', () => {
  it('returns to page 1 on a new search and announces the matches, then the cleared filter', async () => {
    const rows = numbered(45)
    const wrapper = mountTable({ rows, itemsPerPage: 10, page: 4 })
    expect(range(wrapper)).toBe('31–40 of 45')

    await wrapper.setProps({ search: 'node 1' })
    expect(wrapper.emitted('update:page')).toEqual([[1]])
    // node 1, node 10 … node 19
    expect(range(wrapper)).toBe('1–10 of 11')
    expect(announced(wrapper)).toBe('11 rows match')

    await wrapper.setProps({ search: '' })
    expect(announced(wrapper)).toBe('Filter cleared, 45 rows')
  })

  it('reports typing in its search box and says when nothing matches', async () => {
    const wrapper = mountTable({ searchable: true, search: 'zzz' })
    expect(wrapper.get('input[type="search"]').attributes('aria-label')).toBe('Search rows')
    expect(wrapper.get('.y-data-table__empty').text()).toBe('No rows match “zzz”.')
    await wrapper.get('input[type="search"]').setValue('node')
    expect(wrapper.emitted('update:search')).toEqual([['node']])
  })

  it('says "No rows." for an empty list, or draws the caller’s slots', () => {
    expect(mountTable({ rows: [] }).get('.y-data-table__empty').text()).toBe('No rows.')
    const slotted = mount(YDataTable, {
      props: { columns, rows: numbered(2), search: 'zzz' },
      slots: { 'no-results': '<b>Nothing for {{ params.search }}</b>' },
    })
    expect(slotted.get('.y-data-table__empty').text()).toBe('Nothing for zzz')
  })
})

describe('YDataTable sorting', () => {
  it('cycles the sort through its header, announcing it; the caller holds the state', async () => {
    const wrapper = mountTable({})
    const header = () => wrapper.findAll('th')[0]
    expect(header().attributes('aria-sort')).toBe('none')

    await header().get('button').trigger('click')
    expect(wrapper.emitted('update:sort')).toEqual([[{ key: 'name', dir: 'asc' }]])
    expect(announced(wrapper)).toBe('Sorted by Name, ascending')

    await wrapper.setProps({ sort: { key: 'name', dir: 'desc' } })
    expect(header().attributes('aria-sort')).toBe('descending')
    // natural order: node 23, node 22 … node 10, node 9
    expect(wrapper.get('tbody tr td').text()).toBe('node 23')
    await header().get('button').trigger('click')
    expect(wrapper.emitted('update:sort')!.at(-1)).toEqual([null])
    expect(announced(wrapper)).toBe('Sort cleared')
  })
})

describe('YDataTable collation', () => {
  const words = [{ id: 1, name: 'zebra' }, { id: 2, name: 'ärm' }]
  const sortedNames = (wrapper: VueWrapper) => wrapper.findAll('tbody tr').map((row) => row.get('td').text())
  const table = () => h(YDataTable as Component, { columns, rows: words, sort: { key: 'name', dir: 'asc' } })

  afterEach(() => document.documentElement.removeAttribute('lang'))

  it('sorts in the page’s language, or the provider’s when one is set', () => {
    document.documentElement.lang = 'sv'
    expect(sortedNames(mount({ render: table }))).toEqual(['zebra', 'ärm'])
    expect(sortedNames(mount({ render: () => h(YConfigProvider, { locale: 'en' }, table) }))).toEqual(['ärm', 'zebra'])
    document.documentElement.lang = 'not a tag!'
    expect(sortedNames(mount({ render: table }))).toEqual(['ärm', 'zebra'])
  })
})

describe('YDataTable selection', () => {
  const five = numbered(5)

  it('shows an indeterminate header for a partial selection and adds the missing keys after the others', async () => {
    const wrapper = mountTable({ rows: five, selectable: true, selected: [4, 2] })
    const all = wrapper.get<HTMLInputElement>('input[aria-label="Select all rows"]')
    expect(all.element.indeterminate).toBe(true)
    expect(all.element.checked).toBe(false)
    expect(wrapper.findAll('tbody tr').map((row) => row.attributes('aria-selected'))).toEqual([
      'false',
      'true',
      'false',
      'true',
      'false',
    ])

    await all.setValue(true)
    expect(wrapper.emitted('update:selected')).toEqual([[[4, 2, 1, 3, 5]]])
    expect(announced(wrapper)).toBe('All rows selected')
    // Controlled: the box shows the caller's state until the caller changes it.
    expect(all.element.indeterminate).toBe(true)

    await wrapper.setProps({ selected: [4, 2, 1, 3, 5] })
    expect(all.element.checked).toBe(true)
    expect(all.element.indeterminate).toBe(false)
    await all.setValue(false)
    expect(wrapper.emitted('update:selected')!.at(-1)).toEqual([[]])
    expect(announced(wrapper)).toBe('Selection cleared')
  })

  it('finds each row in a long selection without scanning it', async () => {
    frameTimers()
    const selected: YDataTableKey[] = numbered(400).map((row) => row.id)
    let scans = 0
    const includes = selected.includes.bind(selected)
    Object.defineProperty(selected, 'includes', {
      value: (key: YDataTableKey) => {
        scans += 1
        return includes(key)
      },
    })
    const wrapper = await drawFrames(mountTable({ rows: numbered(400), selectable: true, selected }))
    vi.useRealTimers()
    expect(wrapper.findAll('tbody tr[aria-selected="true"]')).toHaveLength(400)
    expect((wrapper.get('thead input[type="checkbox"]').element as HTMLInputElement).checked).toBe(true)
    expect(scans).toBe(0)
  })

  it('toggles one row from its own box without reaching a row listener', async () => {
    const clicks: unknown[] = []
    const wrapper = mount(YDataTable, {
      props: { columns, rows: five, selectable: true, selected: [1], onRowClick: (row: unknown) => clicks.push(row) },
    })
    const box = wrapper.get('input[aria-label="Select row 3"]')
    await box.setValue(true)
    expect(wrapper.emitted('update:selected')).toEqual([[[1, 3]]])
    expect(announced(wrapper)).toBe('2 rows selected')
    await box.trigger('click')
    expect(clicks).toEqual([])
  })

  it('keeps a selection on its rows after a sort when rows have no key of their own', async () => {
    const rows: YDataTableRow[] = [{ name: 'beta' }, { name: 'alpha' }, { name: 'gamma' }]
    const wrapper = mountTable({ rows, selectable: true, selected: [] })
    await wrapper.get('input[aria-label="Select row 1"]').setValue(true)
    const [[keys]] = wrapper.emitted('update:selected') as [[YDataTableKey[]]]
    await wrapper.setProps({ selected: keys, sort: { key: 'name', dir: 'asc' } })
    const selectedNames = wrapper.findAll('tbody tr[aria-selected="true"]').map((row) => row.findAll('td')[1].text())
    expect(selectedNames).toEqual(['beta'])
    await wrapper.setProps({ search: 'gam' })
    expect(wrapper.find('tbody tr[aria-selected="true"]').exists()).toBe(false)
  })
})

describe('YDataTable rows', () => {
  it('without a row-click listener rows are not focusable and clicks emit nothing', async () => {
    const wrapper = mountTable({ rows: numbered(2) })
    const row = wrapper.get('tbody tr')
    expect(row.attributes('tabindex')).toBeUndefined()
    expect(row.attributes('data-clickable')).toBeUndefined()
    await row.trigger('click')
    expect(wrapper.emitted('row-click')).toBeUndefined()
  })

  it('with a listener rows answer clicks and Enter or Space on the row itself', async () => {
    const calls: [unknown, number][] = []
    const rows = numbered(12)
    const wrapper = mount(YDataTable, {
      props: {
        columns,
        rows,
        itemsPerPage: 10,
        page: 2,
        onRowClick: (row: unknown, index: number) => calls.push([row, index]),
      },
      slots: { 'cell.name': '<button class="inner">{{ params.formatted }}</button>' },
    })
    const row = wrapper.get('tbody tr')
    expect(row.attributes()).toMatchObject({ tabindex: '0', 'data-clickable': '' })
    await row.trigger('click')
    const space = new KeyboardEvent('keydown', { key: ' ', cancelable: true })
    row.element.dispatchEvent(space)
    await row.get('.inner').trigger('keydown', { key: 'Enter' })
    expect(space.defaultPrevented).toBe(true)
    // Positions count from the start of the sorted list, page offset included.
    expect(calls).toEqual([
      [rows[10], 10],
      [rows[10], 10],
    ])
  })

  it('gives cells, clicks and selection boxes the positions rows have after rows were added above them', async () => {
    const rows = numbered(3)
    const clicks: [unknown, number][] = []
    const wrapper = mount(YDataTable, {
      props: { columns, rows, selectable: true, onRowClick: (row: unknown, index: number) => clicks.push([row, index]) },
      slots: { 'cell.name': (cell: YDataTableCellProps) => `${cell.index}: ${cell.formatted}` },
    })
    await wrapper.setProps({ rows: [{ id: 0, name: 'node 0', size: 0 }, ...rows] })
    const shown = wrapper.findAll('tbody tr')
    expect(shown.map((row) => row.findAll('td')[1].text())).toEqual(['0: node 0', '1: node 1', '2: node 2', '3: node 3'])
    expect(shown.map((row) => row.get('input').attributes('aria-label'))).toEqual([
      'Select row 1', 'Select row 2', 'Select row 3', 'Select row 4',
    ])
    await shown[2].trigger('click')
    expect(clicks).toEqual([[rows[1], 2]])
  })

  it('draws five hidden placeholder rows while loading, and says so', async () => {
    const wrapper = mountTable({ loading: true, selectable: true })
    expect(wrapper.get('table').attributes('aria-busy')).toBe('true')
    const placeholders = wrapper.findAll('tbody tr')
    expect(placeholders).toHaveLength(5)
    expect(placeholders.every((row) => row.attributes('aria-hidden') === 'true')).toBe(true)
    expect(placeholders[0].findAll('td .y-skeleton')).toHaveLength(3)
    expect(announced(wrapper)).toBe('Loading…')

    await wrapper.setProps({ loading: false })
    expect(wrapper.get('table').attributes('aria-busy')).toBeUndefined()
    expect(announced(wrapper)).toBe('Loaded')
  })

  it('shows formatted cells as text, never as markup', () => {
    const wrapper = mountTable({
      columns: [{ key: 'name', label: 'Name', format: (value: unknown) => `<img src=x onerror=alert(1)>${value}` }],
      rows: [{ id: 1, name: 'a' }],
    })
    expect(wrapper.find('tbody img').exists()).toBe(false)
    expect(wrapper.get('tbody td').text()).toBe('<img src=x onerror=alert(1)>a')
  })
})

describe('YDataTable long pages', () => {
  beforeEach(frameTimers)
  afterEach(() => vi.useRealTimers())

  const names = (wrapper: VueWrapper) => wrapper.findAll('tbody tr').map((row) => row.findAll('td').at(-2)!.text())
  const nodes = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `node ${from + i}`)

  it('draws a screenful first and the rest of the page over the next frames, footer last, in order', async () => {
    const wrapper = mountTable({ rows: numbered(250), itemsPerPage: 100, selectable: true })
    const first = wrapper.findAll('tbody tr').length
    expect(first).toBeGreaterThan(0)
    expect(first).toBeLessThan(100)
    expect(wrapper.find('.y-data-table__footer').exists()).toBe(false)
    // The header box already covers the whole page.
    await wrapper.get('input[aria-label="Select all rows"]').setValue(true)
    expect((wrapper.emitted('update:selected')![0] as YDataTableKey[][])[0]).toHaveLength(100)

    const counts: number[] = []
    await drawFrames(wrapper, () => counts.push(wrapper.findAll('tbody tr').length))
    expect(counts.length).toBeGreaterThan(1)
    expect(counts).toEqual([...counts].sort((a, b) => a - b))
    expect(names(wrapper)).toEqual(nodes(1, 100))
    expect(range(wrapper)).toBe('1–100 of 250')
  })

  // A reload arriving while the page is still being drawn, or after.
  it.each([
    ['the same rows again', (rows: Numbered) => rows.map((row) => ({ ...row }))],
    ['a new row on top', (rows: Numbered) => [{ id: 0, name: 'node 0', size: 0 }, ...rows]],
    ['all new rows', (rows: Numbered) => rows.map((row) => ({ ...row, id: row.id + 1000 }))],
  ])('a reload with %s keeps every drawn row drawn and shows the new order', async (_, reload) => {
    const rows = numbered(250)
    const wrapper = mountTable({ rows, itemsPerPage: 100 })
    vi.advanceTimersToNextFrame()
    await nextTick()
    const before = wrapper.findAll('tbody tr').length
    await wrapper.setProps({ rows: reload(rows) })
    expect(wrapper.findAll('tbody tr').length).toBeGreaterThanOrEqual(before)

    const counts: number[] = []
    await drawFrames(wrapper, () => counts.push(wrapper.findAll('tbody tr').length))
    expect(counts.every((count) => count >= before)).toBe(true)
    const expected = reload(rows).slice(0, 100).map((row) => row.name)
    expect(names(wrapper)).toEqual(expected)

    // Settled: another reload redraws nothing from the top.
    await wrapper.setProps({ rows: reload(rows) })
    expect(names(wrapper)).toEqual(expected)
  })

  it('on a reload keeps the element of a row that stays, builds one for a row added on top and drops the one that left', async () => {
    const rows = numbered(8)
    const wrapper = mountTable({ rows, selectable: true, selected: [2] })
    const elementOf = () => new Map(wrapper.findAll('tbody tr').map((row) => [row.findAll('td').at(-2)!.text(), row.element]))
    const before = elementOf()
    const fresh = { id: 100, name: 'node 100', size: 5 }
    await wrapper.setProps({ rows: [fresh, ...rows.slice(0, 7)], selected: [100] })
    const after = elementOf()
    for (const name of nodes(1, 7)) expect(after.get(name)).toBe(before.get(name))
    expect([...before.values()]).not.toContain(after.get('node 100'))
    expect(before.get('node 8')!.isConnected).toBe(false)
    expect(names(wrapper)).toEqual(['node 100', ...nodes(1, 7)])
    expect(wrapper.findAll('tbody tr').map((row) => row.attributes('aria-selected'))).toEqual([
      'true', ...Array<string>(7).fill('false'),
    ])
    expect(wrapper.findAll<HTMLInputElement>('tbody input').map((box) => box.element.checked)).toEqual([
      true, ...Array<boolean>(7).fill(false),
    ])
  })

  // Newest first, as a log of requests is: a reload brings `added` new rows on
  // top and the oldest as many leave the end of the page.
  it.each([1, 10])('a reload with %i newer rows on top adds and removes just those rows, touching no other', async (added) => {
    const newest = (top: number) => Array.from({ length: 100 }, (_, i) => ({ id: top - i, name: `node ${top - i}`, size: top - i }))
    const wrapper = await drawFrames(mountTable({ rows: newest(300), itemsPerPage: 100 }))
    const body = wrapper.get('tbody').element
    const before = [...body.children]
    const records: MutationRecord[] = []
    const changes = new MutationObserver((found) => records.push(...found))
    changes.observe(body, { childList: true, subtree: true, characterData: true, attributes: true })

    await wrapper.setProps({ rows: newest(300 + added) })
    await flushPromises()
    records.push(...changes.takeRecords())
    changes.disconnect()

    const after = [...body.children]
    expect(names(wrapper)).toEqual(newest(300 + added).map((row) => row.name))
    expect(after.slice(added)).toEqual(before.slice(0, 100 - added))
    expect(records.filter((record) => record.target !== body)).toEqual([])
    const addedRows = records.flatMap((record) => [...record.addedNodes])
    const removedRows = records.flatMap((record) => [...record.removedNodes])
    expect(new Set(addedRows)).toEqual(new Set(after.slice(0, added)))
    expect(new Set(removedRows)).toEqual(new Set(before.slice(100 - added)))
    expect(addedRows.filter((row) => before.includes(row as Element))).toEqual([])
  })

  // A reload keeps the records it already held (see the Activity store), so
  // a row that stays has the same record and needs nothing drawn again.
  it('on a reload draws the cells of the rows added on top and of no row that stayed', async () => {
    const newest = (top: number) => Array.from({ length: 100 }, (_, i) => ({ id: top - i, name: `node ${top - i}`, size: top - i }))
    const rows = newest(300)
    const drawn: unknown[] = []
    const wrapper = await drawFrames(
      mount(YDataTable, {
        props: { columns, rows, itemsPerPage: 100 },
        slots: {
          'cell.name': (cell: YDataTableCellProps) => {
            drawn.push(cell.row.id)
            return cell.formatted
          },
        },
      }),
    )
    expect(drawn).toHaveLength(100)
    drawn.length = 0
    const reloaded = [...newest(302).slice(0, 2), ...rows.slice(0, 98)]
    await wrapper.setProps({ rows: reloaded })
    expect([...drawn].sort()).toEqual([301, 302])
    expect(names(wrapper)).toEqual(reloaded.map((row) => row.name))
  })

  it('shows another page or sort at once in the elements already drawn', async () => {
    const wrapper = await drawFrames(mountTable({ rows: numbered(250), itemsPerPage: 100 }))
    const elements = () => new Set(wrapper.findAll('tbody tr').map((row) => row.element))
    const drawn = elements()
    await wrapper.get('[aria-label="Next page"]').trigger('click')
    expect(names(wrapper)).toEqual(nodes(101, 200))
    await wrapper.setProps({ sort: { key: 'size', dir: 'desc' } })
    // Largest first, second page: node 150 down to node 51.
    expect(names(wrapper)).toEqual(nodes(51, 150).reverse())
    expect([...elements()].filter((row) => drawn.has(row))).toHaveLength(100)
    expect(range(wrapper)).toBe('101–200 of 250')
    expect(vi.getTimerCount()).toBe(0)
  })

  it('asks for no frame for a short page, and none after it is gone', async () => {
    mountTable({ rows: numbered(10), itemsPerPage: 100 })
    expect(vi.getTimerCount()).toBe(0)
    const long = mountTable({ rows: numbered(250), itemsPerPage: 100 })
    expect(vi.getTimerCount()).toBe(1)
    long.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })
})
