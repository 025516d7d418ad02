import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { ROW_WINDOW_CLOCK } from '../display/rowWindow'
import { stubListLayout } from '../shared/testing'
import YSelect from './YSelect.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

const regions = [
  { value: '', label: 'Any region' },
  { value: 'eu', label: 'Europe' },
  { value: 'us', label: 'Americas', disabled: true },
]

function select(props: Record<string, unknown>, provide: Record<symbol, unknown> = {}) {
  wrapper = mount(YSelect, { props: { label: 'Region', ...props }, attachTo: document.body, global: { provide } })
  return wrapper
}

async function openList() {
  await wrapper!.get('.y-select__trigger').trigger('keydown', { key: 'Enter' })
  await flushPromises()
}

function rows() {
  return [...document.querySelectorAll<HTMLElement>('.y-select__item')]
}

async function choose(label: string) {
  const row = rows().find((r) => r.textContent?.includes(label))!
  row.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }))
  await flushPromises()
}

describe('YSelect', () => {
  it('shows an empty-value option as chosen and emits the empty string for it', async () => {
    select({ modelValue: '', items: regions })
    await flushPromises()
    expect(wrapper!.get('.y-select__value').text()).toBe('Any region')
    expect(wrapper!.get('.y-select__trigger').attributes('data-placeholder')).toBeUndefined()

    await wrapper!.setProps({ modelValue: 'eu' })
    await openList()
    await choose('Any region')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['']])
  })

  it('shows the placeholder for an empty model when no option has the empty value', async () => {
    select({ modelValue: '', items: regions.slice(1) })
    await flushPromises()
    expect(wrapper!.get('.y-select__trigger').attributes('data-placeholder')).toBe('')
    expect(wrapper!.get('.y-select__value').text()).toBe('Select…')
  })

  it('draws labelled groups with separators between them and names the trigger by its label', async () => {
    select({
      modelValue: 'b',
      items: [
        { label: 'Local', options: [{ value: 'a', label: 'Laptop' }] },
        { label: 'Mesh', options: [{ value: 'b', label: 'Tower' }, { value: 'c', label: 'Rack' }] },
      ],
    })
    const label = wrapper!.get('label')
    expect(label.attributes('id')).toMatch(/^vrenk-select-label-\d+$/)
    expect(wrapper!.get('.y-select__trigger').attributes('aria-labelledby')).toContain(label.attributes('id'))
    await openList()
    expect([...document.querySelectorAll('.y-select__group-label')].map((l) => l.textContent)).toEqual(['Local', 'Mesh'])
    expect(document.querySelectorAll('.y-select__separator')).toHaveLength(1)
    expect(rows().map((r) => r.getAttribute('data-state'))).toEqual(['unchecked', 'checked', 'unchecked'])
    await choose('Rack')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['c']])
  })

  it('ignores a disabled option', async () => {
    select({ modelValue: 'eu', items: regions })
    await openList()
    await choose('Americas')
    expect(wrapper!.emitted('update:modelValue')).toBeUndefined()
  })
})

describe('YSelect with a long list', () => {
  // The test document does not split the viewport's `overflow: hidden auto`
  // into its two sides, as a browser does; this tells it that the list scrolls.
  const scrolls = document.createElement('style')
  scrolls.textContent = '.y-select__viewport { overflow-y: auto }'
  beforeAll(() => document.head.append(scrolls))
  afterAll(() => scrolls.remove())
  const numbered = (count: number, disabled: (index: number) => boolean = () => false) =>
    Array.from({ length: count }, (_, index) => ({
      value: `m${index}`,
      label: `model-${String(index).padStart(5, '0')} — Q4_K_M · 8K context`,
      ...(disabled(index) ? { disabled: true } : {}),
    }))
  const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))
  // Waits out the primitive's own timers and the list's frames.
  async function settle() {
    await flushPromises()
    await new Promise((resolve) => setTimeout(resolve, 0))
    await frame()
    await flushPromises()
  }
  const listbox = () => document.querySelector<HTMLElement>('[role="listbox"]')!
  async function scrollList(top: number) {
    const viewport = document.querySelector<HTMLElement>('.y-select__viewport')!
    viewport.scrollTop = top
    viewport.dispatchEvent(new Event('scroll'))
    await settle()
  }
  const focused = () => document.activeElement?.textContent?.trim() ?? null
  async function press(...keys: string[]) {
    for (const key of keys) {
      const inList = listbox().contains(document.activeElement) ? (document.activeElement as HTMLElement) : listbox()
      inList.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
      await settle()
    }
  }

  // The app's pages share a clock that spreads the building of long lists over frames.
  it.each([
    { clock: 'no clock', provide: {} },
    { clock: "the page's clock", provide: { [ROW_WINDOW_CLOCK as symbol]: () => performance.now() } },
  ])('builds a bounded number of options, reaches the last by End and chooses it by Enter ($clock)', async ({ provide }) => {
    const items = numbered(10_000)
    select({ modelValue: 'm3000', items }, provide)
    await openList()
    await settle()
    expect(rows().length).toBeGreaterThan(0)
    expect(rows().length).toBeLessThan(100)
    expect(focused()).toBe(items[3000].label)

    await press('End')
    expect(focused()).toBe(items[9999].label)
    expect(rows().length).toBeLessThan(100)
    await press('Enter')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['m9999']])
  })

  it.each([
    { keys: ['ArrowDown', 'ArrowDown'], to: 502, why: 'down from the chosen option' },
    { keys: ['ArrowUp'], to: 499, why: 'up from the chosen option' },
    { keys: ['Home'], to: 1, why: 'the first option that can be chosen' },
    { keys: ['End'], to: 598, why: 'the last option that can be chosen' },
    { keys: ['End', 'ArrowDown'], to: 598, why: 'down stops at the end' },
    { keys: ['Home', 'ArrowUp'], to: 1, why: 'up stops at the start' },
    { keys: ['Home', 'ArrowDown'], to: 3, why: 'a disabled option is passed over' },
    { keys: ['m', 'o', 'd', 'e', 'l', '-', '0', '0', '4', '2', '0'], to: 420, why: 'typing a name finds it' },
    { keys: ['m'], to: 501, why: 'a letter moves to the next option it begins' },
    { keys: ['End', 'm'], to: 1, why: 'a letter looks on round the end' },
    { keys: ['m', 'o', 'd', 'e', 'l', '-', '0', '0', '4', '2', '0', ' ', 'x'], to: 420, why: 'a space in a search chooses nothing' },
  ])('keys $keys move focus to option $to: $why', async ({ keys, to }) => {
    const items = numbered(600, (index) => index === 0 || index === 2 || index === 599)
    select({ modelValue: 'm500', items })
    await openList()
    await settle()
    await press(...keys)
    expect(focused()).toBe(items[to].label)
    expect(wrapper!.emitted('update:modelValue')).toBeUndefined()
  })

  describe('paged by the height it shows', () => {
    // The test document lays nothing out: the list shows 960 pixels of
    // 24-pixel options, 40 at a time, as the list builds for its first guess.
    const SHOWN = 40
    beforeAll(() => stubListLayout('.y-select__viewport', SHOWN * 24, 24))
    afterAll(() => vi.restoreAllMocks())

    it.each([
      { keys: ['PageDown'], to: 540, unbuilt: true, why: 'down by the options shown, to one not built yet' },
      { keys: ['PageDown', 'PageUp'], to: 500, why: 'back up by as many' },
      { keys: ['PageUp'], to: 460, why: 'up from the chosen option' },
      { keys: ['Home', 'PageDown'], to: 1 + SHOWN, why: 'down from the first option' },
      { keys: ['Home', 'PageUp'], to: 1, why: 'up stops at the first option that can be chosen' },
      { keys: ['End', 'PageUp', 'PageDown'], to: 598, why: 'back down to the last option that can be chosen' },
      { keys: ['End', 'PageDown'], to: 598, why: 'down stops at the end' },
      { keys: ['PageDown', 'PageDown'], to: 581, why: 'a disabled option is passed over onwards' },
      { keys: ['PageDown', 'PageDown', 'PageDown'], to: 598, why: 'down stops at the last option, short of a page' },
    ])('keys $keys move focus to option $to: $why', async ({ keys, to, unbuilt }) => {
      const items = numbered(600, (index) => index === 0 || index === 580 || index === 599)
      select({ modelValue: 'm500', items })
      await openList()
      await settle()
      const built = rows().map((row) => row.textContent?.trim())
      await press(...keys)
      expect(focused()).toBe(items[to].label)
      if (unbuilt) expect(built).not.toContain(items[to].label)
      expect(wrapper!.emitted('update:modelValue')).toBeUndefined()
    })

    it('moves a page from the option the list kept focus for when it scrolled away', async () => {
      const items = numbered(5000)
      select({ modelValue: 'm4000', items })
      await openList()
      await settle()
      await scrollList(0)
      expect(listbox().contains(document.activeElement)).toBe(true)
      await press('PageUp')
      expect(focused()).toBe(items[4000 - SHOWN].label)
    })
  })

  it('shows every option once, in order, with its words and state, as the list scrolls', async () => {
    const items = numbered(1000, (index) => index % 7 === 3)
    select({ modelValue: 'm0', items })
    await openList()
    await settle()
    const seen = new Map<string, { disabled: boolean; checked: boolean }>()
    for (let top = 0; seen.size < items.length && top < 1000 * 40; top += 200) {
      await scrollList(top)
      for (const row of rows()) {
        seen.set(row.textContent!.trim(), { disabled: row.hasAttribute('data-disabled'), checked: row.getAttribute('data-state') === 'checked' })
      }
    }
    expect([...seen.keys()].sort()).toEqual(items.map((item) => item.label))
    expect([...seen].map(([label, state]) => [label, state])).toEqual(
      [...seen.keys()].map((label) => {
        const index = items.findIndex((item) => item.label === label)
        return [label, { disabled: index % 7 === 3, checked: index === 0 }]
      }),
    )
  })

  it('keeps the chosen label on the trigger while the list scrolls away from it, and chooses by the pointer', async () => {
    const items = numbered(5000)
    select({ modelValue: 'm4000', items })
    await flushPromises()
    expect(wrapper!.get('.y-select__value').text()).toBe(items[4000].label)
    // Pressed and released on the trigger: the release chooses nothing.
    const pointer = (type: string, target: Element) =>
      target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, pointerType: 'mouse', button: 0 }))
    pointer('pointerdown', wrapper!.get('.y-select__trigger').element)
    await settle()
    pointer('pointerup', wrapper!.get('.y-select__trigger').element)
    await settle()
    expect(focused()).toBe(items[4000].label)
    await scrollList(0)
    expect(rows().map((row) => row.textContent?.trim())).not.toContain(items[4000].label)
    expect(wrapper!.get('.y-select__value').text()).toBe(items[4000].label)

    const row = rows().find((r) => r.textContent?.trim() === items[3].label)!
    pointer('pointermove', row)
    pointer('pointerdown', row)
    pointer('pointerup', row)
    await settle()
    expect(wrapper!.emitted('update:modelValue')).toEqual([['m3']])
  })

  it('keeps keys in the list when its focused option scrolls away, and goes on from that option', async () => {
    const items = numbered(5000)
    select({ modelValue: 'm4000', items })
    await openList()
    await settle()
    expect(focused()).toBe(items[4000].label)
    await scrollList(0)
    expect(listbox().contains(document.activeElement)).toBe(true)
    await press('ArrowDown')
    expect(focused()).toBe(items[4001].label)
  })
})
