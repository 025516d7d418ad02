import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref, type Ref } from 'vue'
import YList from './YList.vue'
import YListItem from './YListItem.vue'
import YTree from './YTree.vue'
import fc from 'fast-check'
import { FRAME_BUDGET_MS, ROW_WINDOW_CLOCK, ROW_WINDOW_VIEWPORT, RowSizes } from './rowWindow'

// No layout here: the list takes this as its visible height and 44 pixels per row.
const VIEWPORT = 440
const ROW = 44
const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))
const ITEMS = Array.from({ length: 1000 }, (_, index) => ({ id: `row-${index}`, title: `Row ${index}` }))

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

function mountList(props: Record<string, unknown> = {}, items = ref(ITEMS)) {
  const Host = defineComponent(() => () =>
    h('div', { class: 'scroller', style: 'overflow-y: auto; height: 440px' }, [
      h(
        YList,
        { items: items.value, itemKey: 'id', itemSize: ROW, label: 'Rows', ...props },
        { item: ({ item }: { item: (typeof ITEMS)[number] }) => h(YListItem, { title: item.title, link: true, 'data-id': item.id }) },
      ),
    ]),
  )
  wrapper = mount(Host, { attachTo: document.body, global: { provide: { [ROW_WINDOW_VIEWPORT as symbol]: VIEWPORT } } })
  return wrapper
}

const drawn = () => wrapper!.findAll('.y-list-item__row').map((row) => row.attributes('data-id'))

/** Mounts the list and lets it draw its margin; the number of rows drawn. */
async function mountSettled(items: Ref<typeof ITEMS>) {
  mountList({}, items)
  for (let count = 0; count < 4; count += 1) await frame()
  await nextTick()
  return drawn().length
}
const list = () => wrapper!.get('ul.y-list').element as HTMLElement
const pad = (side: 'Start' | 'End') => Number.parseFloat(list().style[`paddingBlock${side}`] || '0')

describe('YList with items', () => {
  it('draws only the rows around the visible area and pads for the rest', async () => {
    mountList()
    await nextTick()
    const ids = drawn()
    expect(ids[0]).toBe('row-0')
    expect(ids.length).toBeGreaterThanOrEqual(VIEWPORT / ROW)
    expect(ids.length).toBeLessThan(60)
    // The padding stands in for every row left out, so the list keeps its full height.
    expect(pad('Start') + ids.length * ROW + pad('End')).toBe(1000 * ROW)
  })

  it('draws the rows on screen first and the margin below them a frame later', async () => {
    mountList()
    await nextTick()
    const first = drawn().length
    expect(first).toBeLessThanOrEqual(VIEWPORT / ROW + 1)
    await frame()
    await nextTick()
    expect(drawn().length).toBeGreaterThan(first + 5)
    expect(drawn()[0]).toBe('row-0')
  })

  it('draws the rows that scroll into view, those on screen first and a few a frame', async () => {
    mountList()
    await nextTick()
    const scroller = wrapper!.get('.scroller').element as HTMLElement
    scroller.scrollTop = 500 * ROW
    scroller.dispatchEvent(new Event('scroll'))
    await frame()
    await nextTick()
    const ids = drawn()
    expect(ids[0]).toBe('row-500')
    expect(ids.length).toBeLessThanOrEqual(12)
    expect(ids).not.toContain('row-0')
    expect(pad('Start')).toBe(500 * ROW)
    // The margin around the screen follows over the next frames.
    for (let count = 0; count < 4; count += 1) await frame()
    await nextTick()
    expect(drawn()).toContain('row-490')
    expect(drawn()).toContain('row-520')
    expect(pad('Start') + drawn().length * ROW + pad('End')).toBe(1000 * ROW)
  })

  it('draws the rows on screen first and the margin again over the next frames when the list brings other rows', async () => {
    const items = ref(ITEMS)
    const full = await mountSettled(items)
    expect(full).toBeGreaterThan(VIEWPORT / ROW + 5)
    // A reload with other rows: only those on screen are built with it.
    items.value = ITEMS.map((item) => ({ ...item, id: `new-${item.id}` }))
    await nextTick()
    expect(drawn()[0]).toBe('new-row-0')
    expect(drawn().length).toBeLessThanOrEqual(VIEWPORT / ROW + 1)
    expect(drawn().length).toBeGreaterThanOrEqual(VIEWPORT / ROW)
    expect(pad('Start') + drawn().length * ROW + pad('End')).toBe(1000 * ROW)
    for (let count = 0; count < 4; count += 1) await frame()
    await nextTick()
    expect(drawn()).toEqual(Array.from({ length: full }, (_, index) => `new-row-${index}`))
  })

  it('keeps the drawn rows, and focus in one below the screen, when a row is added above them', async () => {
    const items = ref(ITEMS)
    const full = await mountSettled(items)
    ;(wrapper!.get(`[data-id="row-${full - 2}"]`).element as HTMLElement).focus()
    items.value = [{ id: 'added', title: 'Added' }, ...ITEMS]
    await nextTick()
    expect(document.activeElement?.getAttribute('data-id')).toBe(`row-${full - 2}`)
    expect(drawn().slice(0, 2)).toEqual(['added', 'row-0'])
  })

  it('draws a filtered list from its first row', async () => {
    const items = ref(ITEMS)
    mountList({}, items)
    await nextTick()
    items.value = ITEMS.filter((item) => item.id.endsWith('7'))
    await nextTick()
    await nextTick()
    expect(drawn()[0]).toBe('row-7')
    expect(pad('Start') + drawn().length * ROW + pad('End')).toBe(100 * ROW)
  })
})

describe('YList with items as navigation', () => {
  async function press(key: string) {
    await wrapper!.get(':focus').trigger('keydown', { key })
    await nextTick()
    await nextTick()
  }

  it('moves focus to rows that were not drawn, over the whole list', async () => {
    mountList({ nav: true })
    await nextTick()
    ;(wrapper!.get('[data-id="row-0"]').element as HTMLElement).focus()
    await press('End')
    expect(document.activeElement?.getAttribute('data-id')).toBe('row-999')
    await press('ArrowDown')
    expect(document.activeElement?.getAttribute('data-id')).toBe('row-0')
    await press('ArrowUp')
    expect(document.activeElement?.getAttribute('data-id')).toBe('row-999')
    await press('Home')
    expect(document.activeElement?.getAttribute('data-id')).toBe('row-0')

    // Step down past the last drawn row: the next one is drawn and focused.
    const lastDrawn = drawn().length - 1
    ;(wrapper!.get(`[data-id="row-${lastDrawn}"]`).element as HTMLElement).focus()
    await press('ArrowDown')
    expect(document.activeElement?.getAttribute('data-id')).toBe(`row-${lastDrawn + 1}`)
  })
})

describe('YList with items, drawing against the page clock', () => {
  // A fake clock that only moves when a row is built: each new row costs `cost` milliseconds.
  let now = 0
  function mountTimed({ lists = 1, cost, nav = false, clock = () => now }: { lists?: number; cost: number; nav?: boolean; clock?: () => number }) {
    const Row = defineComponent({
      props: { item: { type: Object, required: true } },
      setup(props) {
        now += cost
        const item = props.item as (typeof ITEMS)[number]
        return () => h(YListItem, { title: item.title, link: true, 'data-id': item.id })
      },
    })
    const Host = defineComponent(() => () =>
      h(
        'div',
        { class: 'scroller', style: 'overflow-y: auto; height: 440px' },
        Array.from({ length: lists }, (_, list) =>
          h(
            YList,
            { items: ITEMS.map((item) => ({ ...item, id: `${list}:${item.id}` })), itemKey: 'id', itemSize: ROW, nav, label: `Rows ${list}` },
            { item: ({ item }: { item: (typeof ITEMS)[number] }) => h(Row, { item }) },
          ),
        ),
      ),
    )
    wrapper = mount(Host, {
      attachTo: document.body,
      global: { provide: { [ROW_WINDOW_VIEWPORT as symbol]: VIEWPORT, [ROW_WINDOW_CLOCK as symbol]: clock } },
    })
  }
  const ids = () => wrapper!.findAll('.y-list-item__row').map((row) => row.attributes('data-id')!)
  /** The rows drawn after each frame until nothing changes for a few frames. */
  async function framesUntilSettled() {
    const counts = [ids().length]
    for (let still = 0; still < 3; ) {
      await frame()
      await nextTick()
      still = ids().length === counts.at(-1) ? still + 1 : 0
      counts.push(ids().length)
      if (counts.length > 200) throw new Error('the list never settled')
    }
    return counts.slice(0, -3)
  }
  // Without a clock every list draws its screen and margin: the rows a budgeted list must end with.
  function untimedRows() {
    mountList()
    return frame().then(() => nextTick()).then(() => {
      const rows = drawn()
      wrapper!.unmount()
      wrapper = null
      return rows
    })
  }

  it.each([
    ['rows that fit the budget a few at a time', FRAME_BUDGET_MS / 3],
    ['rows that each cost more than a frame, one a frame', FRAME_BUDGET_MS * 2],
    ['cheap rows, many a frame', 1],
  ])('draws %s, in order, until every row on screen and in the margin is drawn', async (_, cost) => {
    const expected = await untimedRows()
    mountTimed({ cost })
    await nextTick()
    // Building the list draws no row: the rows come in frames.
    expect(ids()).toEqual([])
    await frame()
    await nextTick()
    const counts = await framesUntilSettled()
    // The first frame goes by a guess of what a row costs, the next ones by what rows cost.
    expect(counts[0]).toBeGreaterThan(0)
    expect(counts[0]).toBeLessThan(expected.length / 2)
    for (let index = 1; index < counts.length; index += 1) {
      const added = counts[index] - counts[index - 1]
      expect(added, `frame ${index}`).toBeGreaterThan(0)
      expect(added, `frame ${index}`).toBeLessThanOrEqual(Math.max(1, Math.floor(FRAME_BUDGET_MS / cost)))
    }
    expect(ids()).toEqual(expected.map((id) => `0:${id}`))
  })

  it("starts the next page's lists from the first guess, not from the cheap rows of the last page", async () => {
    const clock = () => now
    mountTimed({ cost: 1, clock })
    await nextTick()
    await framesUntilSettled()
    wrapper!.unmount()
    wrapper = null
    mountTimed({ cost: FRAME_BUDGET_MS / 3, clock })
    await frame()
    await nextTick()
    expect(ids().length).toBeGreaterThan(0)
    expect(ids().length).toBeLessThanOrEqual(3)
  })

  it('shares one budget between the lists that share a clock', async () => {
    const cost = FRAME_BUDGET_MS / 3
    mountTimed({ lists: 3, cost })
    await frame()
    await nextTick()
    const counts = await framesUntilSettled()
    expect(counts[0]).toBeLessThanOrEqual(3)
    for (let index = 1; index < counts.length; index += 1) expect(counts[index] - counts[index - 1]).toBeLessThanOrEqual(3)
    // Each list ends up drawn, the one on top from its first row.
    expect(ids().filter((id) => id.startsWith('0:'))[0]).toBe('0:row-0')
    for (const list of ['1:', '2:']) expect(ids().some((id) => id.startsWith(list))).toBe(true)
  })

  it('draws the row keyboard focus moves to even when the frame has no budget left', async () => {
    mountTimed({ cost: FRAME_BUDGET_MS * 2, nav: true })
    await nextTick()
    await framesUntilSettled()
    ;(wrapper!.get('[data-id="0:row-0"]').element as HTMLElement).focus()
    for (const [key, id] of [['End', '0:row-999'], ['ArrowDown', '0:row-0'], ['ArrowUp', '0:row-999'], ['Home', '0:row-0']]) {
      await wrapper!.get(':focus').trigger('keydown', { key })
      await nextTick()
      await nextTick()
      expect(document.activeElement?.getAttribute('data-id'), key).toBe(id)
    }
    // Only the focused row is drawn in this frame: the next one is drawn as focus reaches it.
    await wrapper!.get(':focus').trigger('keydown', { key: 'ArrowDown' })
    await nextTick()
    await nextTick()
    expect(document.activeElement?.getAttribute('data-id')).toBe('0:row-1')
  })
})

describe('YTree with many items', () => {
  const folders = Array.from({ length: 300 }, (_, f) => ({
    id: `f${f}`,
    label: `Folder ${f}`,
    children: [{ id: `f${f}/a`, label: 'a' }, { id: `f${f}/b`, label: 'b' }],
  }))

  it('draws a window of its open rows and moves by keys over all of them', async () => {
    const Host = defineComponent(() => () =>
      h('div', { style: 'overflow-y: auto; height: 440px' }, [h(YTree, { items: folders, label: 'Files', defaultExpanded: ['f0', 'f299'] })]),
    )
    wrapper = mount(Host, { attachTo: document.body, global: { provide: { [ROW_WINDOW_VIEWPORT as symbol]: VIEWPORT } } })
    await nextTick()
    const labels = () => wrapper!.findAll('.y-tree__label').map((label) => label.text())
    expect(labels().slice(0, 4)).toEqual(['Folder 0', 'a', 'b', 'Folder 1'])
    expect(labels().length).toBeLessThan(80)

    ;(wrapper!.get('[role="treeitem"]').element as HTMLElement).focus()
    await wrapper!.get(':focus').trigger('keydown', { key: 'End' })
    await nextTick()
    await nextTick()
    // 300 folders and the two children of each open one.
    expect(document.activeElement).toBe(wrapper!.findAll('[role="treeitem"]').at(-1)!.element)
    expect(labels().at(-1)).toBe('b')
    expect(labels()).toContain('Folder 299')
    await wrapper!.get(':focus').trigger('keydown', { key: 'Home' })
    await nextTick()
    await nextTick()
    expect(document.activeElement?.textContent).toContain('Folder 0')
  })
})

describe('RowSizes', () => {
  it('agrees with plain sums on where rows start and which row holds an offset, after any changes', () => {
    const size = fc.integer({ min: 1, max: 200 })
    fc.assert(
      fc.property(
        fc.array(size, { maxLength: 70 }),
        fc.array(fc.tuple(fc.nat(), size), { maxLength: 20 }),
        fc.array(fc.integer({ min: -10, max: 15_000 }), { maxLength: 20 }),
        (heights, changes, offsets) => {
          const rows = new RowSizes(heights)
          const plain = [...heights]
          for (const [at, height] of changes) {
            if (plain.length === 0) break
            const index = at % plain.length
            rows.add(index, height - plain[index])
            plain[index] = height
          }
          const starts = [0]
          for (const height of plain) starts.push(starts.at(-1)! + height)
          for (let index = 0; index <= plain.length; index += 1) expect(rows.startOf(index)).toBe(starts[index])
          for (const offset of offsets) {
            const first = plain.findIndex((_, index) => starts[index + 1] > offset)
            expect(rows.rowAt(offset)).toBe(first === -1 ? plain.length : first)
          }
        },
      ),
    )
  })
})
