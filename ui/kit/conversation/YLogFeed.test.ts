import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import YLogFeed, { type YLogLine } from './YLogFeed.vue'
import YPrompt from './YPrompt.vue'

const makeLines = (from: number, count: number): YLogLine[] =>
  Array.from({ length: count }, (_, i) => ({ text: `line ${from + i}` }))

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('YLogFeed', () => {
  it('draws only the last 2000 of 2500 lines', () => {
    const wrapper = mount(YLogFeed, { props: { lines: makeLines(1, 2500), label: 'Run log' } })
    const drawn = wrapper.element.querySelectorAll('.y-log-feed__text')
    expect(drawn).toHaveLength(2000)
    expect(drawn[0].textContent).toBe('line 501')
    expect(drawn[1999].textContent).toBe('line 2500')
  })

  it('draws stamps, level glyphs and text as text', () => {
    const at = new Date(2025, 0, 2, 3, 4, 5)
    const wrapper = mount(YLogFeed, {
      props: {
        label: 'Run log',
        timestamps: 'time',
        lines: [
          { text: '<b>bold</b>', level: 'error', ts: at },
          { text: 'no stamp', level: 'ok', ts: 'garbage' },
          { text: 'odd level', level: 'loud' as never },
          { text: 'member name', level: 'constructor' as never },
        ],
      },
    })
    const rows = wrapper.findAll('.y-log-feed__line')
    expect(rows.map((row) => row.attributes('data-level'))).toEqual(['error', 'ok', 'info', 'info'])
    expect(rows[3].text()).toBe('·member name')
    expect(rows[0].text()).toBe('03:04:05✕<b>bold</b>')
    expect(rows[0].find('b').exists()).toBe(false)
    expect(rows[1].find('.y-log-feed__stamp').exists()).toBe(false)
    expect(rows[1].text()).toBe('✓no stamp')
  })

  it('announces added lines at most once per half second', async () => {
    const all = makeLines(1, 7)
    const wrapper = mount(YLogFeed, { props: { lines: all.slice(0, 3), label: 'Run log' } })
    await wrapper.setProps({ lines: all.slice(0, 4) })
    await wrapper.setProps({ lines: all.slice(0, 6) })
    await vi.advanceTimersByTimeAsync(499)
    expect(wrapper.get('[role="status"]').text()).toBe('')
    await vi.advanceTimersByTimeAsync(1)
    expect(wrapper.get('[role="status"]').text()).toBe('3 new lines, last: line 6')

    // A capped buffer: one line dropped in front for the new one.
    await wrapper.setProps({ lines: all.slice(1, 7) })
    await vi.advanceTimersByTimeAsync(500)
    expect(wrapper.get('[role="status"]').text().replace('\u200b', '')).toBe('1 new line: line 7')
  })

  it('offers a Follow pill with the count of new lines once the reader scrolls up', async () => {
    const wrapper = mount(YLogFeed, { props: { lines: makeLines(1, 3), label: 'Run log', follow: false } })
    await wrapper.setProps({ lines: makeLines(1, 5) })
    const pill = wrapper.get('.y-log-feed__follow')
    expect(pill.text()).toBe('▼ Follow · 2 new')
    await pill.trigger('click')
    expect(wrapper.emitted('update:follow')).toEqual([[true]])
    expect(wrapper.find('.y-log-feed__follow').exists()).toBe(false)
  })
})

describe('YPrompt', () => {
  function press(input: HTMLInputElement, key: string) {
    const event = new KeyboardEvent('keydown', { key, cancelable: true })
    input.dispatchEvent(event)
    return event.defaultPrevented
  }

  it('submits on Enter and clears, recording only non-empty texts; arrows recall', async () => {
    const wrapper = mount(YPrompt, { props: { label: 'Command' } })
    const input = wrapper.get('input').element as HTMLInputElement
    expect(press(input, 'Enter')).toBe(true)
    await wrapper.get('input').setValue('status')
    press(input, 'Enter')
    expect(wrapper.emitted('submit')).toEqual([[''], ['status']])
    expect(input.value).toBe('')

    await wrapper.get('input').setValue('dra')
    expect(press(input, 'ArrowUp')).toBe(true)
    expect(input.value).toBe('status')
    // Only one entry: the empty submission was not recorded.
    press(input, 'ArrowUp')
    expect(input.value).toBe('status')
    press(input, 'Escape')
    expect(input.value).toBe('dra')
  })

  it('while busy shows a spinner, is read-only and does not submit', async () => {
    const wrapper = mount(YPrompt, { props: { label: 'Command', busy: true } })
    expect(wrapper.find('.y-spinner').exists()).toBe(true)
    expect(wrapper.get('input').attributes()).toMatchObject({ readonly: '', 'aria-busy': 'true' })
    press(wrapper.get('input').element as HTMLInputElement, 'Enter')
    expect(wrapper.emitted('submit')).toBeUndefined()
  })
})
