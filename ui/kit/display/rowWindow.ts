// Draws only the rows of a long list that are on screen (and a margin around
// them), inside whatever element scrolls the page, so several lists can share
// one scroller. Row heights are estimated until a row has been drawn, then
// measured; the list keeps its full height with padding before and after the
// drawn rows, so the scroll bar still reads the whole list.
import {
  computed,
  inject,
  nextTick,
  onBeforeUnmount,
  onMounted,
  ref,
  shallowRef,
  watch,
  type InjectionKey,
  type Ref,
} from 'vue'
import { ROW_WINDOW_CLOCK } from './frameClock'

export { ROW_WINDOW_CLOCK }

/**
 * The visible height, in pixels, assumed where there is no layout (a test's
 * document, a page not laid out yet). Provide a number under this key to change it.
 */
export const ROW_WINDOW_VIEWPORT: InjectionKey<number> = Symbol('YRowWindowViewport')
const FALLBACK_VIEWPORT_PX = 960

// Without a clock: new rows drawn at a time.
const ROWS_PER_STEP = 12
// Building, styling and laying out new rows in one frame, over every list of
// the page: what is left of a frame goes to painting them and to the page.
export const FRAME_BUDGET_MS = 30
// What a row is taken to cost before one has been measured.
const FIRST_ROW_GUESS_MS = 10
// However cheap rows seem, one frame draws no more than this.
const MOST_ROWS_PER_FRAME = 48

interface RowBudget {
  /** No row is drawn in the task that builds the list: its first rows wait for a frame. */
  readonly framesOnly: boolean
  /** How many of `wanted` new rows to draw now. */
  take(wanted: number): number
  /** The rows taken so far are built and laid out. */
  laidOut(): void
}

const FIXED_STEPS: RowBudget = {
  framesOnly: false,
  take: (wanted) => Math.max(0, Math.min(wanted, ROWS_PER_STEP)),
  laidOut: () => {},
}

/**
 * The new rows the lists of a page may draw in the current frame. Rows are
 * counted against the budget at what recent rows cost, measured from the
 * moment they were asked for to the moment they were laid out; a frame always
 * gets at least one row, so a list keeps filling however slow its rows are.
 */
export class FrameBudget implements RowBudget {
  // The task that builds a page is long enough without rows.
  readonly framesOnly = true
  private perRow = FIRST_ROW_GUESS_MS
  private left: number
  private batchRows = 0
  private batchStart = 0
  private batchSpent = -1
  private opening = 0
  private readonly now: () => number
  private readonly budget: number

  constructor(now: () => number, budget = FRAME_BUDGET_MS) {
    this.now = now
    this.budget = budget
    this.left = budget
  }

  take(wanted: number): number {
    if (wanted <= 0) return 0
    const fresh = this.batchRows === 0
    const affordable = Math.floor(this.left / this.perRow + 1e-9)
    const rows = Math.min(wanted, MOST_ROWS_PER_FRAME, Math.max(fresh ? 1 : 0, affordable))
    if (rows === 0) return 0
    if (fresh) {
      this.batchStart = this.now()
      this.batchSpent = -1
      // The next frame gets a budget of its own.
      this.opening = requestAnimationFrame(() => this.nextFrame())
    }
    this.batchRows += rows
    this.left -= rows * this.perRow
    return rows
  }

  laidOut(): void {
    if (this.batchRows > 0) this.batchSpent = this.now() - this.batchStart
  }

  private nextFrame() {
    this.opening = 0
    if (this.batchSpent >= 0) {
      // Follows a machine that gets busier, or rows that get heavier, within a frame or two.
      this.perRow = (this.perRow + Math.max(this.batchSpent / this.batchRows, 0.01)) / 2
    }
    this.batchRows = 0
    this.left = this.budget
  }

  /**
   * The last list that used it is gone. The next page's rows may be heavier
   * than these: its first frame goes by the first guess, or by these rows if
   * they cost more.
   */
  dispose(): void {
    if (this.opening) cancelAnimationFrame(this.opening)
    this.opening = 0
    this.batchRows = 0
    this.left = this.budget
    this.perRow = Math.max(this.perRow, FIRST_ROW_GUESS_MS)
  }
}

// One budget per clock: the lists of one page share their frames.
const budgets = new WeakMap<() => number, { budget: FrameBudget; lists: number }>()

function budgetFor(now: (() => number) | null): { budget: RowBudget; release: () => void } {
  if (!now) return { budget: FIXED_STEPS, release: () => {} }
  let shared = budgets.get(now)
  if (!shared) {
    shared = { budget: new FrameBudget(now), lists: 0 }
    budgets.set(now, shared)
  }
  shared.lists += 1
  const held = shared
  return {
    budget: held.budget,
    release: () => {
      held.lists -= 1
      if (held.lists === 0) held.budget.dispose()
    },
  }
}

export interface RowWindowOptions {
  count: () => number
  /** A row's identity, so a measured height follows its row when the list changes. */
  keyAt: (index: number) => PropertyKey
  /** Height of a row not drawn yet, in pixels. */
  estimate: () => number
  /** Pixels drawn beyond each edge of the visible area. */
  overscan?: number
  /** Off: nothing is watched (a list drawn whole). */
  enabled?: () => boolean
  /**
   * Draws its first rows in the task that builds the list rather than from
   * the next frame: for a pop-up list, whose chosen row must be there when
   * the pop-up takes focus.
   */
  immediate?: boolean
}

export interface RowWindow {
  start: Ref<number>
  end: Ref<number>
  padStart: Ref<number>
  padEnd: Ref<number>
  /** Brings a row into view (nearest edge) and draws it. */
  scrollToIndex: (index: number) => Promise<void>
  /** The drawn element of a row, when it is drawn. */
  elementAt: (index: number) => HTMLElement | null
}

const SCROLLING = /^(auto|scroll|overlay)$/

function scrollerOf(element: HTMLElement): HTMLElement {
  for (let node = element.parentElement; node; node = node.parentElement) {
    if (SCROLLING.test(getComputedStyle(node).overflowY)) return node
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement
}

/**
 * The rows' heights, each with the gap after it (none after the last), in a
 * Fenwick tree: where a row starts, which row holds an offset, and a row's new
 * height each take log time, so a measurement or a scroll costs the same in a
 * list of 100 rows as in one of 100,000. Built in one pass when the list changes.
 */
export class RowSizes {
  readonly count: number
  private readonly tree: Float64Array
  private readonly top: number

  constructor(sizes: ArrayLike<number>) {
    const count = sizes.length
    const tree = new Float64Array(count + 1)
    for (let node = 1; node <= count; node += 1) {
      tree[node] += sizes[node - 1]
      const parent = node + (node & -node)
      if (parent <= count) tree[parent] += tree[node]
    }
    let top = 1
    while (top * 2 <= count) top *= 2
    this.count = count
    this.tree = tree
    this.top = count > 0 ? top : 0
  }

  add(index: number, delta: number): void {
    for (let node = index + 1; node <= this.count; node += node & -node) this.tree[node] += delta
  }

  /** Where row `index` begins; `startOf(count)` is the list's full height. */
  startOf(index: number): number {
    let sum = 0
    for (let node = Math.min(index, this.count); node > 0; node -= node & -node) sum += this.tree[node]
    return sum
  }

  /** The first row whose end lies beyond `offset`; `count` when none does. */
  rowAt(offset: number): number {
    let position = 0
    let rest = offset
    for (let step = this.top; step > 0; step >>= 1) {
      const next = position + step
      if (next <= this.count && this.tree[next] <= rest) {
        position = next
        rest -= this.tree[next]
      }
    }
    return position
  }
}

export function useRowWindow(list: Ref<HTMLElement | null>, options: RowWindowOptions): RowWindow {
  const fallbackViewport = inject(ROW_WINDOW_VIEWPORT, FALLBACK_VIEWPORT_PX)
  const overscan = options.overscan ?? 480
  const frames = budgetFor(inject(ROW_WINDOW_CLOCK, null))

  // The visible area in the list's own coordinates.
  const viewTop = ref(0)
  const viewHeight = ref(fallbackViewport)
  const gap = ref(0)

  const measured = new Map<PropertyKey, number>()
  // Built again only when the list changes; a measurement changes it in place
  // and bumps the version.
  const rebuilds = ref(0)
  const built = computed(() => {
    void rebuilds.value
    const count = options.count()
    const estimate = options.estimate()
    const sizes = new Float64Array(count)
    for (let index = 0; index < count; index += 1) {
      sizes[index] = (measured.get(options.keyAt(index)) ?? estimate) + (index < count - 1 ? gap.value : 0)
    }
    return new RowSizes(sizes)
  })
  const version = ref(0)
  const sizes = () => {
    void version.value
    return built.value
  }

  // Nothing is drawn before the list knows where it stands: a first guess
  // would draw a screenful in every list of the page, most of them off screen.
  const placed = ref(false)
  // The first drawing takes only the rows on screen and the margin around
  // them a frame later, so a page of heavy rows shows sooner and its first
  // frame is shorter.
  const margin = ref(0)
  let marginFrame = 0

  const range = computed(() => {
    const rows = sizes()
    const count = rows.count
    if (count <= 0 || !placed.value) return { start: 0, end: 0 }
    const from = Math.max(0, viewTop.value - margin.value)
    const to = viewTop.value + viewHeight.value + margin.value
    const start = Math.min(rows.rowAt(from), count - 1)
    const end = Math.min(count, rows.rowAt(to) + 1)
    return { start, end: Math.max(end, start + 1) }
  })

  // What is drawn follows the range as fast as the frame budget allows,
  // beginning with the row wanted on screen: a page of heavy rows, or a jump of
  // the scroll bar over them, costs a few short frames instead of one long one.
  const drawn = shallowRef({ start: 0, end: 0 })
  let anchor: number | null = null
  let stepFrame = 0
  // The row drawn first, as it was drawn. A change of the list that puts
  // other rows in the drawn places (a reload, a filter) builds those on
  // screen first and the margin again over the next frames; one that only
  // moves the drawn rows (a row added above them) keeps them, and focus in them.
  let drawnKey: PropertyKey | undefined
  function replacedIn(rows: { start: number; end: number }): boolean {
    const last = Math.min(rows.end, options.count())
    for (let index = rows.start; index < last; index += 1) if (options.keyAt(index) === drawnKey) return false
    return true
  }
  function step() {
    if (stepFrame) cancelAnimationFrame(stepFrame)
    stepFrame = 0
    const target = range.value
    let want = target
    let have = drawn.value
    if (have.end > have.start && options.keyAt(have.start) !== drawnKey && replacedIn(have)) {
      const rows = sizes()
      const top = Math.max(target.start, rows.rowAt(viewTop.value))
      const bottom = Math.min(target.end, rows.rowAt(viewTop.value + viewHeight.value) + 1)
      if (top < bottom) {
        want = { start: top, end: bottom }
        have = { start: Math.max(have.start, top), end: Math.min(have.end, bottom) }
      }
    }
    const from = Math.max(have.start, want.start)
    const to = Math.min(have.end, want.end)
    const holds = (rows: { start: number; end: number }) => anchor === null || (anchor >= rows.start && anchor < rows.end)
    const overlap = from < to
    const missing = overlap ? from - want.start + (want.end - to) : want.end - want.start
    // The row keyboard focus moves to is drawn whatever the budget says.
    const rows = Math.max(frames.budget.take(missing), anchor !== null && missing > 0 ? 1 : 0)
    let next = { start: want.start, end: want.end }
    if (rows < missing) {
      if (overlap) {
        // Keep what is drawn and grow it, downwards first.
        const down = Math.min(want.end - to, rows)
        next = { start: from - (rows - down), end: to + down }
      }
      if (!overlap || !holds(next)) {
        const first = anchor ?? sizes().rowAt(viewTop.value)
        const at = Math.max(want.start, Math.min(first, want.end - 1))
        const end = Math.min(want.end, at + rows)
        next = { start: Math.max(want.start, end - rows), end }
      }
    }
    if (next.start !== drawn.value.start || next.end !== drawn.value.end) drawn.value = next
    drawnKey = next.end > next.start ? options.keyAt(next.start) : undefined
    if ((next.start !== target.start || next.end !== target.end) && !stepFrame) stepFrame = requestAnimationFrame(step)
  }
  watch(range, step, { flush: 'sync' })

  const start = computed(() => drawn.value.start)
  const end = computed(() => drawn.value.end)
  const padStart = computed(() => sizes().startOf(start.value))
  // The gap before the first row left out belongs to the padding.
  const padEnd = computed(() => {
    const rows = sizes()
    const total = rows.startOf(rows.count)
    if (end.value === start.value) return total - padStart.value
    return end.value < rows.count ? total - rows.startOf(end.value) + gap.value : 0
  })

  const scroller = shallowRef<HTMLElement | null>(null)
  const isDocument = () => scroller.value === document.scrollingElement || scroller.value === document.documentElement

  let laidOut = false
  function read() {
    const element = list.value
    const outer = scroller.value
    if (!element || !outer) return
    const height = isDocument() ? window.innerHeight : outer.clientHeight
    laidOut = height > 0 && element.getBoundingClientRect().height > 0
    if (laidOut) {
      const outerTop = isDocument() ? 0 : outer.getBoundingClientRect().top
      viewTop.value = outerTop - element.getBoundingClientRect().top
      viewHeight.value = height
    } else {
      // No layout: the list stands at the top of its scroller, which cannot
      // scroll past the list's end.
      const rows = sizes()
      const total = rows.startOf(rows.count)
      viewTop.value = Math.max(0, Math.min(outer.scrollTop, total - fallbackViewport))
      viewHeight.value = fallbackViewport
    }
  }

  let frame = 0
  const schedule = () => {
    if (frame) return
    frame = requestAnimationFrame(() => {
      frame = 0
      read()
    })
  }

  const keyOfElement = new WeakMap<Element, PropertyKey>()
  const indexOfElement = new WeakMap<Element, number>()

  function record(element: Element, height: number) {
    const key = keyOfElement.get(element)
    if (key === undefined || height <= 0) return
    const before = measured.get(key) ?? options.estimate()
    if (Math.abs(before - height) < 0.5) return
    // Read before the new height is kept, so a list built again now has the old one.
    const rows = built.value
    const index = indexOfElement.get(element)
    const placedHere = index !== undefined && index < rows.count && options.keyAt(index) === key
    // A row above the visible area changed height: keep what is on screen in place.
    const outer = scroller.value
    const above = placedHere && laidOut && viewTop.value > 0 && rows.startOf(index) < viewTop.value
    measured.set(key, height)
    if (placedHere) {
      rows.add(index, height - before)
      version.value += 1
    } else {
      // The row moved since it was tagged: lay the whole list out again.
      rebuilds.value += 1
    }
    if (above && outer) outer.scrollTop += height - before
  }

  // Sizes reported by the observer are taken in the next frame: changing the
  // list's padding inside the observer's own callback would make it report a
  // loop.
  const reported = new Map<Element, number>()
  let reportFrame = 0
  const takeReported = () => {
    reportFrame = 0
    for (const [row, height] of reported) record(row, height)
    reported.clear()
  }
  const resizes =
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((entries) => {
          for (const entry of entries) {
            const box = entry.borderBoxSize?.[0]
            reported.set(entry.target, box ? box.blockSize : entry.target.getBoundingClientRect().height)
          }
          if (!reportFrame) reportFrame = requestAnimationFrame(takeReported)
        })
  const outerResizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule)

  /** Tags the drawn rows with their index and key, and measures them. */
  function track() {
    const element = list.value
    if (!element) return
    resizes?.disconnect()
    const rows = element.children
    for (let offset = 0; offset < rows.length; offset += 1) {
      const row = rows[offset]
      const index = start.value + offset
      if (index >= end.value) break
      keyOfElement.set(row, options.keyAt(index))
      indexOfElement.set(row, index)
      resizes?.observe(row)
      record(row, row.getBoundingClientRect().height)
    }
    frames.budget.laidOut()
  }

  function elementAt(index: number): HTMLElement | null {
    if (index < start.value || index >= end.value) return null
    return (list.value?.children[index - start.value] as HTMLElement | undefined) ?? null
  }

  async function scrollToIndex(index: number) {
    const count = options.count()
    if (count === 0 || !scroller.value) return
    const target = Math.max(0, Math.min(count - 1, index))
    const rows = sizes()
    const top = rows.startOf(target)
    const bottom = rows.startOf(target + 1)
    let delta = 0
    if (top < viewTop.value) delta = top - viewTop.value
    else if (bottom > viewTop.value + viewHeight.value) delta = bottom - (viewTop.value + viewHeight.value)
    anchor = target
    if (delta !== 0) {
      const wanted = viewTop.value + delta
      scroller.value.scrollTop += delta
      read()
      // Without layout the scroller cannot move: take the wanted position as read.
      if (!laidOut) viewTop.value = wanted
    }
    // A row in view may still wait for its frame.
    if (target < start.value || target >= end.value) step()
    await nextTick()
    anchor = null
    track()
  }

  let listening: HTMLElement | Window | null = null
  const enabled = options.enabled ?? (() => true)
  let mounted = false
  function begin() {
    const element = list.value
    if (!mounted || listening || !element || !enabled()) return
    scroller.value = scrollerOf(element)
    gap.value = Number.parseFloat(getComputedStyle(element).rowGap) || 0
    listening = isDocument() ? window : scroller.value
    listening.addEventListener('scroll', schedule, { passive: true })
    outerResizes?.observe(scroller.value)
    // The content above the list may grow or shrink without a scroll.
    if (scroller.value.firstElementChild) outerResizes?.observe(scroller.value.firstElementChild)
    read()
    const place = () => {
      placed.value = true
      marginFrame = requestAnimationFrame(() => {
        marginFrame = 0
        margin.value = overscan
      })
    }
    if (frames.budget.framesOnly && !options.immediate) {
      marginFrame = requestAnimationFrame(() => {
        read()
        place()
      })
    } else place()
    void nextTick(track)
  }
  onMounted(() => {
    mounted = true
    begin()
  })
  watch(enabled, begin)
  watch([start, end, () => options.count()], () => {
    if (listening) void nextTick(track)
  }, { flush: 'post' })
  onBeforeUnmount(() => {
    listening?.removeEventListener('scroll', schedule)
    resizes?.disconnect()
    outerResizes?.disconnect()
    if (frame) cancelAnimationFrame(frame)
    if (reportFrame) cancelAnimationFrame(reportFrame)
    if (marginFrame) cancelAnimationFrame(marginFrame)
    if (stepFrame) cancelAnimationFrame(stepFrame)
    frames.release()
  })

  return { start, end, padStart, padEnd, scrollToIndex, elementAt }
}

/** The index in the whole list of the drawn row that holds `target`, or -1. */
export function drawnRowIndex(list: HTMLElement | null, start: number, target: EventTarget | null): number {
  if (!list || !(target instanceof Node)) return -1
  for (let offset = 0; offset < list.children.length; offset += 1) {
    if (list.children[offset].contains(target)) return start + offset
  }
  return -1
}
