import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { useFakeMedia } from '../shared/testing'
import { PHONE_LAYOUT_QUERY } from '../shared/media'
import { nextSizeStep, reorderLayout, swapWithNeighbour, type SpringboardEntry } from './springboardLayout'
import YSpringboard from './YSpringboard.vue'

enableAutoUnmount(afterEach)
const media = useFakeMedia()

const LAYOUT: SpringboardEntry[] = [
  { id: 'clock', order: 0, label: 'Clock' },
  { id: 'mail', order: 1, colSpan: 2, rowSpan: 2, label: 'Mail' },
  { id: 'notes', order: 2 },
  { id: 'music', order: 3, label: 'Music' },
]

/** A springboard whose parent applies every `update:layout`, like v-model. */
function mountBoard(props: Record<string, unknown> = {}) {
  const wrapper = mount(YSpringboard, {
    props: {
      layout: LAYOUT,
      editing: true,
      'onUpdate:layout': (layout: SpringboardEntry[]) => wrapper.setProps({ layout }),
      ...props,
    },
    attachTo: document.body,
  })
  return wrapper
}

const ids = (layout: SpringboardEntry[]) => [...layout].sort((a, b) => a.order - b.order).map((e) => e.id)
const item = (wrapper: ReturnType<typeof mountBoard>, id: string) => wrapper.get(`[data-id="${id}"]`)
const status = (wrapper: ReturnType<typeof mountBoard>) => wrapper.get('[role="status"]').text()
const description = (wrapper: ReturnType<typeof mountBoard>, id: string) =>
  wrapper.get(`#${item(wrapper, id).attributes('aria-describedby')}`).text()

describe('springboard layout', () => {
  it('reorders by taking the item out and inserting it at the target, renumbering from 0', () => {
    expect(ids(reorderLayout(LAYOUT, 'music', 'clock')!)).toEqual(['music', 'clock', 'mail', 'notes'])
    expect(reorderLayout(LAYOUT, 'clock', 'music')!.map((e) => [e.id, e.order])).toEqual([
      ['mail', 0],
      ['notes', 1],
      ['music', 2],
      ['clock', 3],
    ])
    expect(reorderLayout(LAYOUT, 'clock', 'clock')).toBeNull()
    expect(reorderLayout(LAYOUT, 'ghost', 'clock')).toBeNull()
    expect(swapWithNeighbour(LAYOUT, 'clock', -1)).toBeNull()
    expect(swapWithNeighbour(LAYOUT, 'music', 1)).toBeNull()
  })

  it.each([
    [{ colSpan: 1, rowSpan: 2 }, { colSpan: 2, rowSpan: 2 }],
    [{ colSpan: 2, rowSpan: 4 }, { colSpan: 1, rowSpan: 2 }],
    [{ colSpan: 3, rowSpan: 3 }, { colSpan: 1, rowSpan: 2 }],
    [{}, { colSpan: 1, rowSpan: 2 }],
  ])('resizes %j to %j', (size, expected) => {
    const steps = [
      { colSpan: 1, rowSpan: 2 },
      { colSpan: 2, rowSpan: 2 },
      { colSpan: 2, rowSpan: 4 },
    ]
    expect(nextSizeStep({ id: 'x', order: 0, ...size }, steps)).toEqual(expected)
  })
})

describe('YSpringboard', () => {
  it('places items by order without moving them in the document', async () => {
    const wrapper = mountBoard({ editing: false })
    await wrapper.setProps({ layout: reorderLayout(LAYOUT, 'music', 'clock')! })
    const items = wrapper.findAll('.y-springboard__item')
    expect(items.map((i) => i.attributes('data-id'))).toEqual(['clock', 'mail', 'notes', 'music'])
    expect(items.map((i) => (i.element as HTMLElement).style.order)).toEqual(['1', '2', '3', '0'])
    expect((item(wrapper, 'mail').element as HTMLElement).style.gridColumn).toBe('span 2')
    await wrapper.setProps({ layout: [...LAYOUT.slice(1), { id: 'new', order: 4 }] })
    expect(wrapper.findAll('.y-springboard__item').map((i) => i.attributes('data-id'))).toEqual([
      'mail',
      'notes',
      'music',
      'new',
    ])
  })

  it('moves a grabbed item with the arrow keys and drops it, announcing each step', async () => {
    const wrapper = mountBoard()
    const clock = item(wrapper, 'clock')
    expect(description(wrapper, 'clock')).toBe('Clock, position 1 of 4. Press space to grab and reorder.')

    await clock.trigger('keydown', { key: ' ' })
    expect(status(wrapper)).toBe(
      'Clock grabbed, position 1 of 4. Use arrow keys to move, space to drop, escape to cancel.',
    )
    expect(description(wrapper, 'clock')).toBe(
      'Clock, grabbed, position 1 of 4. Arrow keys move, space drops, escape cancels.',
    )

    await clock.trigger('keydown', { key: 'ArrowLeft' })
    expect(wrapper.emitted('reorder')).toBeUndefined()

    await clock.trigger('keydown', { key: 'ArrowRight' })
    await clock.trigger('keydown', { key: 'ArrowDown' })
    expect(status(wrapper)).toBe('Clock moved to position 3 of 4')
    expect(ids(wrapper.emitted<[SpringboardEntry[]]>('reorder')!.at(-1)![0])).toEqual(['mail', 'notes', 'clock', 'music'])

    await clock.trigger('keydown', { key: 'Enter' })
    expect(status(wrapper)).toBe('Clock dropped at position 3 of 4')
    expect(clock.attributes('data-grabbed')).toBeUndefined()
  })

  it('Escape after three moves restores the layout as it was when grabbed', async () => {
    const wrapper = mountBoard()
    const clock = item(wrapper, 'clock')
    await clock.trigger('keydown', { key: ' ' })
    for (let i = 0; i < 3; i++) await clock.trigger('keydown', { key: 'ArrowRight' })
    expect(ids(wrapper.props('layout'))).toEqual(['mail', 'notes', 'music', 'clock'])

    await clock.trigger('keydown', { key: 'Escape' })
    expect(wrapper.props('layout')).toEqual(LAYOUT)
    expect(status(wrapper)).toBe('Move cancelled. Clock returned to its original position.')
    expect(wrapper.emitted('reorder')).toHaveLength(3)
  })

  it('drops a grabbed item when focus leaves it', async () => {
    const wrapper = mountBoard()
    const clock = item(wrapper, 'clock').element as HTMLElement
    clock.focus()
    await item(wrapper, 'clock').trigger('keydown', { key: ' ' })
    ;(item(wrapper, 'mail').element as HTMLElement).focus()
    await flushPromises()
    expect(status(wrapper)).toBe('Clock dropped at position 1 of 4')
  })

  it('resizes to the next step with an announcement and removes, without letting keys reach the item', async () => {
    const wrapper = mountBoard()
    const resize = item(wrapper, 'mail').get('.y-springboard__resize')
    expect(resize.attributes('aria-label')).toBe('Resize Mail')
    await resize.trigger('keydown', { key: ' ' })
    expect(status(wrapper)).toBe('')
    await resize.trigger('click')
    expect(wrapper.emitted('resize')).toEqual([['mail', { colSpan: 2, rowSpan: 4 }]])
    expect(status(wrapper)).toBe('Mail resized to 2 by 4')
    await item(wrapper, 'mail').get('.y-springboard__resize').trigger('click')
    expect(wrapper.emitted('resize')![1]).toEqual(['mail', { colSpan: 1, rowSpan: 2 }])

    await item(wrapper, 'notes').get('.y-springboard__remove').trigger('click')
    expect(wrapper.emitted('remove')).toEqual([['notes']])
    expect(wrapper.props('layout').map((e: SpringboardEntry) => e.id)).toEqual(['clock', 'mail', 'music'])
  })

  it('on touch devices grabs with the move button and places the item at another one', async () => {
    media.set('(hover: none), (pointer: coarse)', true)
    const wrapper = mountBoard()
    const move = (id: string) => item(wrapper, id).get('.y-springboard__move')
    expect(move('music').attributes('aria-label')).toBe('Move Music')

    await move('music').trigger('click')
    expect(status(wrapper)).toBe(
      'Music grabbed, position 4 of 4. Tap another item to place it there, or tap move again to drop it here.',
    )
    expect(move('music').attributes()).toMatchObject({ 'aria-label': 'Drop Music here', 'aria-pressed': 'true' })
    expect(move('clock').attributes('aria-label')).toBe("Place Music at Clock's position")

    await move('clock').trigger('click')
    expect(status(wrapper)).toBe('Music placed at position 1 of 4')
    expect(ids(wrapper.props('layout'))).toEqual(['music', 'clock', 'mail', 'notes'])

    await move('notes').trigger('click')
    await item(wrapper, 'mail').trigger('click')
    expect(ids(wrapper.props('layout'))).toEqual(['music', 'clock', 'notes', 'mail'])
    await move('mail').trigger('click')
    await move('mail').trigger('click')
    expect(status(wrapper)).toBe('Mail dropped at position 4 of 4')
  })

  it('reorders while dragging only in editing, and marks the dragged item', async () => {
    const wrapper = mountBoard({ editing: false })
    const start = (id: string) => {
      const event = new Event('dragstart', { bubbles: true, cancelable: true })
      Object.assign(event, { dataTransfer: { setData: vi.fn(), effectAllowed: 'none' } })
      item(wrapper, id).element.dispatchEvent(event)
      return event as DragEvent & { dataTransfer: { setData: ReturnType<typeof vi.fn> } }
    }
    expect(start('clock').defaultPrevented).toBe(true)

    await wrapper.setProps({ editing: true })
    const started = start('clock')
    expect(started.dataTransfer.setData).toHaveBeenCalledWith('text/plain', 'clock')
    await flushPromises()
    expect(item(wrapper, 'clock').attributes('data-dragging')).toBe('')
    await item(wrapper, 'notes').trigger('dragover')
    await item(wrapper, 'notes').trigger('dragover')
    expect(ids(wrapper.props('layout'))).toEqual(['mail', 'notes', 'clock', 'music'])
    expect(wrapper.emitted('reorder')).toHaveLength(1)
    expect(status(wrapper)).toBe('')
    await item(wrapper, 'clock').trigger('dragend')
    expect(item(wrapper, 'clock').attributes('data-dragging')).toBeUndefined()
  })

  it('on the phone layout keeps at most 2 columns, 88px rows and 12px gaps', () => {
    media.set(PHONE_LAYOUT_QUERY, true)
    const wrapper = mountBoard({ cols: 4, autoRows: 100, gap: 16 })
    const grid = wrapper.get('.y-springboard__grid').element as HTMLElement
    expect(grid.style.gridTemplateColumns).toBe('repeat(2, minmax(0, 1fr))')
    expect(grid.style.gridAutoRows).toBe('88px')
    expect(grid.style.gap).toBe('12px')
    expect((item(wrapper, 'mail').element as HTMLElement).style.gridColumn).toBe('span 2')
  })

  it('shows the empty text across the grid when nothing is placed', () => {
    const wrapper = mountBoard({ layout: [] })
    expect(wrapper.get('.y-springboard__empty').text()).toBe('no items placed')
  })
})
