import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { h, nextTick } from 'vue'
import { flushPromises } from '@/ipc/testing'
import { PHONE_LAYOUT_QUERY } from '../shared/media'
import { stubMatchMedia } from '../shared/testing'
import YSplitter from './YSplitter.vue'
import YSplitterHandle from './YSplitterHandle.vue'
import YSplitterPanel from './YSplitterPanel.vue'
import { isSavedSplitterState } from './splitterStorage'

let wrapper: VueWrapper | null = null

async function mountSplitter(props: Record<string, unknown> = {}) {
  wrapper = mount(YSplitter, {
    props,
    slots: {
      default: () => [
        h(YSplitterPanel, { id: 'list', defaultSize: 40 }, () => 'List'),
        h(YSplitterHandle, { label: 'Resize list' }),
        h(YSplitterPanel, { id: 'detail', defaultSize: 60 }, () => 'Detail'),
      ],
    },
    attachTo: document.body,
  })
  await flushPromises()
  await nextTick()
  return wrapper
}

const layouts = () => (wrapper!.emitted('layout') ?? []).map(([sizes]) => sizes)

beforeEach(() => localStorage.clear())
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.unstubAllGlobals()
})

describe('YSplitter', () => {
  it('lays out its panels and resizes them from the keyboard', async () => {
    stubMatchMedia([])
    await mountSplitter()
    expect(layouts().at(-1)).toEqual([40, 60])
    const handle = wrapper!.get('.y-splitter-handle')
    expect(handle.attributes()).toMatchObject({ role: 'separator', 'aria-label': 'Resize list', tabindex: '0' })
    await handle.trigger('keydown', { key: 'ArrowRight' })
    expect(layouts().at(-1)).toEqual([50, 50])
  })

  it('on the phone layout stacks its panels, and its handle no longer answers the keyboard', async () => {
    stubMatchMedia([PHONE_LAYOUT_QUERY])
    await mountSplitter()
    expect(wrapper!.get('.y-splitter').attributes('data-stacked')).toBe('')
    const handle = wrapper!.get('.y-splitter-handle')
    expect(handle.attributes('data-disabled')).toBe('')
    expect(handle.attributes('tabindex')).toBe('-1')
    const before = layouts().length
    await handle.trigger('keydown', { key: 'ArrowRight' })
    expect(layouts()).toHaveLength(before)
  })

  it('restores a saved layout', async () => {
    stubMatchMedia([])
    localStorage.setItem('reka:models', JSON.stringify({ 'detail,list': { layout: [25, 75], expandToSizes: {} } }))
    await mountSplitter({ autoSaveId: 'models' })
    expect(layouts().at(-1)).toEqual([25, 75])
  })

  it.each([
    '{not json',
    '[1,2]',
    '"text"',
    JSON.stringify({ 'detail,list': { layout: 'wide' } }),
    JSON.stringify({ 'detail,list': { layout: [25, 75] } }),
    JSON.stringify({ 'detail,list': { layout: [25, 75], expandToSizes: null } }),
    JSON.stringify({ 'detail,list': 5 }),
  ])('ignores the saved text %s and uses the default layout', async (saved) => {
    stubMatchMedia([])
    localStorage.setItem('reka:models', saved)
    await mountSplitter({ autoSaveId: 'models' })
    expect(layouts().at(-1)).toEqual([40, 60])
  })
})

describe('isSavedSplitterState', () => {
  it('accepts a record of saved layouts, with optional size units', () => {
    expect(isSavedSplitterState(JSON.stringify({ a: { layout: [1, 99], expandToSizes: { a: 30 }, sizeUnits: { 0: 'px' } } }))).toBe(true)
    expect(isSavedSplitterState('{}')).toBe(true)
    expect(isSavedSplitterState(JSON.stringify({ a: { layout: [1, null], expandToSizes: {} } }))).toBe(false)
  })
})
