import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import YAvatar from './YAvatar.vue'
import YGauge from './YGauge.vue'
import YMeter from './YMeter.vue'
import YProgress from './YProgress.vue'
import YSignalBars from './YSignalBars.vue'
import YSparkline from './YSparkline.vue'
import YStat from './YStat.vue'
import { inlineCustomProperties } from '../shared/testing'

afterEach(() => vi.restoreAllMocks())

describe.each([
  ['YMeter', YMeter, (value: number) => ({ value }), '.y-meter'],
  ['YProgress', YProgress, (value: number) => ({ modelValue: value }), '.y-progress'],
] as const)('%s following a stream', (_, component, props, block) => {
  afterEach(() => vi.useRealTimers())

  it('eases to a value that comes after a quiet spell, and takes each value of a stream at once', async () => {
    vi.useFakeTimers({ toFake: ['performance'] })
    const wrapper = mount(component as never, { props: props(10) as never })
    const live = () => wrapper.get(block).attributes('data-live') !== undefined
    vi.advanceTimersByTime(5_000)
    await wrapper.setProps(props(20) as never)
    expect(live()).toBe(false)
    vi.advanceTimersByTime(400)
    await wrapper.setProps(props(30) as never)
    expect(live()).toBe(true)
    expect(wrapper.get(`${block}__fill`).attributes('style')).toContain('width: 30%')
    // A service's states a second or two apart are still a stream.
    vi.advanceTimersByTime(2_000)
    await wrapper.setProps(props(40) as never)
    expect(live()).toBe(true)
    vi.advanceTimersByTime(5_000)
    await wrapper.setProps(props(50) as never)
    expect(live()).toBe(false)
  })
})

describe('YMeter', () => {
  it.each([
    [{ value: 30 }, 'accent'],
    [{ value: 30, low: 20, high: 80 }, 'ok'],
    [{ value: 90, low: 20, high: 80 }, 'warn'],
    [{ value: 30, low: 20, high: 80, optimum: 50 }, 'ok'],
    [{ value: 30, low: 20, high: 80, optimum: 10 }, 'warn'],
    [{ value: 15, low: 20, high: 80, optimum: 10 }, 'ok'],
    [{ value: 90, low: 20, high: 80, optimum: 10 }, 'alert'],
    [{ value: 85, low: 20, high: 80, optimum: 95 }, 'ok'],
    [{ value: 50, low: 20, high: 80, optimum: 95 }, 'warn'],
    [{ value: 10, low: 20, high: 80, optimum: 95 }, 'alert'],
    [{ value: 95, high: 80 }, 'warn'],
  ])('%j has the tone %s', (props, tone) => {
    expect(mount(YMeter, { props }).attributes('data-tone')).toBe(tone)
  })

  it.each([
    [{ value: 25 }, '25%'],
    [{ value: 150 }, '100%'],
    [{ value: -5 }, '0%'],
    [{ value: 5, min: 5, max: 5 }, '0%'],
    [{ value: 5.5, min: 5, max: 5 }, '50%'],
    [{ value: 7, min: 5, max: 5 }, '100%'],
  ])('%j fills %s', (props, fill) => {
    const bar = mount(YMeter, { props }).get('.y-meter__fill').element as HTMLElement
    expect(bar.style.width).toBe(fill)
  })

  it('follows a changing value with the fill itself, through no inline custom property', async () => {
    const meter = mount(YMeter, { props: { value: 10, max: 200 } })
    for (const value of [10, 50, 130, 0]) {
      await meter.setProps({ value })
      expect((meter.get('.y-meter__fill').element as HTMLElement).style.width).toBe(`${value / 2}%`)
      expect(inlineCustomProperties(meter.element)).toEqual([])
    }
  })

  it('is a named meter with a rounded value text, labelled by its slot when it has no label', () => {
    const named = mount(YMeter, { props: { value: 12.3456, max: 64, unit: ' GB', label: 'Memory', showValueText: true } })
    expect(named.get('[role="meter"]').attributes()).toMatchObject({
      'aria-valuenow': '12.3456',
      'aria-valuemin': '0',
      'aria-valuemax': '64',
      'aria-valuetext': '12.35 GB',
      'aria-label': 'Memory',
    })
    expect(named.get('.y-meter__value').text()).toBe('12.35 GB')

    const slotted = mount(YMeter, { props: { value: 1 }, slots: { default: 'Disk' } })
    const labelId = slotted.get('[role="meter"]').attributes('aria-labelledby')!
    expect(labelId).toMatch(/^y-meter-label-\d+$/)
    expect(slotted.get(`#${labelId}`).text()).toBe('Disk')
  })

  it('fills the first round(fraction × count) segments', () => {
    const wrapper = mount(YMeter, { props: { value: 46, segmented: true, segmentCount: 8 } })
    const segments = wrapper.findAll('.y-meter__segment')
    expect(segments).toHaveLength(8)
    expect(segments.filter((s) => s.attributes('data-filled') !== undefined)).toHaveLength(4)
  })
})

describe('YGauge', () => {
  const thresholds = [
    { from: 0, state: 'ok' as const },
    { from: 70, state: 'warn' as const },
    { from: 90, state: 'alert' as const },
  ]
  it.each([
    [75, 'warn'],
    [90, 'alert'],
    [10, 'ok'],
  ])('at %d is %s', (value, state) => {
    const gauge = mount(YGauge, { props: { value, label: 'CPU', unit: '%', thresholds } })
    expect(gauge.attributes('data-state')).toBe(state)
    expect(gauge.attributes('aria-valuetext')).toBe(`${value} %`)
  })

  it('is empty when max is not above min, and prefers an explicit colour and value text', () => {
    const gauge = mount(YGauge, {
      props: { value: 5, min: 10, max: 10, label: 'Load', valueText: 'five', thresholds: [{ from: 0, color: '#123456' }] },
    })
    const fill = gauge.get('.y-gauge__fill')
    expect(fill.attributes('stroke-dasharray')).toMatch(/^0 /)
    expect((fill.element as SVGElement).style.stroke).toBe('#123456')
    expect(gauge.attributes()).toMatchObject({ role: 'meter', 'aria-label': 'Load', 'aria-valuetext': 'five' })
    expect(gauge.attributes('data-state')).toBeUndefined()
  })

  it('follows a changing value with its fill alone, through no inline custom property', async () => {
    const gauge = mount(YGauge, { props: { value: 10, label: 'CPU', thresholds } })
    const lengths: number[] = []
    for (const [value, colour] of [[10, 'ok'], [80, 'warn'], [95, 'alert'], [40, 'ok']] as const) {
      await gauge.setProps({ value })
      const fill = gauge.get('.y-gauge__fill')
      lengths.push(Number.parseFloat(fill.attributes('stroke-dasharray')!))
      expect((fill.element as SVGElement).style.stroke).toBe(`var(--y-${colour})`)
      expect(inlineCustomProperties(gauge.element)).toEqual([])
    }
    expect(lengths[1]).toBeGreaterThan(lengths[0])
    expect(lengths[2]).toBeGreaterThan(lengths[1])
    expect(lengths[3]).toBeLessThan(lengths[2])
  })
})

describe('YProgress', () => {
  it.each([
    [null, '', 'indeterminate'],
    [undefined, '', 'indeterminate'],
    [33.4, '33%', 'determinate'],
    [250, '100%', 'determinate'],
  ])('value %s shows %j (%s)', (modelValue, text, state) => {
    const wrapper = mount(YProgress, { props: { modelValue, showValueText: true, label: 'Download' } })
    expect(wrapper.get('.y-progress__value').text()).toBe(text)
    expect(wrapper.attributes('data-state')).toBe(state)
    const bar = wrapper.get('[role="progressbar"]')
    expect(wrapper.get(`#${bar.attributes('aria-labelledby')}`).text()).toBe('Download')
  })

  it('prefers the given value text and names the bar by it', () => {
    const wrapper = mount(YProgress, { props: { modelValue: 3, max: 12, valueText: '3 of 12 files', showValueText: true } })
    expect(wrapper.get('.y-progress__value').text()).toBe('3 of 12 files')
    expect(wrapper.get('[role="progressbar"]').attributes('aria-valuetext')).toBe('3 of 12 files')
    expect((wrapper.get('.y-progress__fill').element as HTMLElement).style.width).toBe('25%')
  })

  it('draws no header when neither label nor value text is wanted', () => {
    expect(mount(YProgress, { props: { modelValue: 10 } }).find('.y-progress__head').exists()).toBe(false)
  })
})

describe('YSparkline', () => {
  it('places points over the box, lowest at y 29 and highest at y 3', () => {
    const svg = mount(YSparkline, { props: { values: [0, 5, 10], label: 'Requests' } })
    expect(svg.attributes()).toMatchObject({ role: 'img', 'aria-label': 'Requests', viewBox: '0 0 100 32' })
    expect(svg.get('polyline').attributes('points')).toBe('0.00,29.00 50.00,16.00 100.00,3.00')
    expect(svg.get('.y-sparkline__area').attributes('d')).toBe('M0.00,29.00 L50.00,16.00 L100.00,3.00 L100.00,32 L0.00,32 Z')
  })

  it('draws equal values as a flat line at y 29, and honours min and max', () => {
    const flat = mount(YSparkline, { props: { values: [4, 4, 4], label: 'x' } })
    expect(flat.get('polyline').attributes('points')).toBe('0.00,29.00 50.00,29.00 100.00,29.00')
    const bounded = mount(YSparkline, { props: { values: [5, 5], min: 0, max: 10, label: 'x' } })
    expect(bounded.get('polyline').attributes('points')).toBe('0.00,16.00 100.00,16.00')
  })

  it('with one value draws only the dot, in the middle; with none, nothing', () => {
    const single = mount(YSparkline, { props: { values: [7], label: 'x', dot: true } })
    expect(single.find('polyline').exists()).toBe(false)
    expect(single.get('circle').attributes()).toMatchObject({ cx: '50.00', cy: '29.00', r: '2.2' })
    const empty = mount(YSparkline, { props: { values: [], label: 'x', dot: true } })
    expect(empty.find('polyline').exists()).toBe(false)
    expect(empty.find('circle').exists()).toBe(false)
  })
})

describe('YSignalBars', () => {
  it.each([
    [3.4, 3, 'Signal 3 of 5'],
    [9, 5, 'Signal 5 of 5'],
    [-1, 0, 'Signal 0 of 5'],
  ])('value %s lights %d bars', (value, lit, name) => {
    const wrapper = mount(YSignalBars, { props: { value } })
    expect(wrapper.attributes('aria-label')).toBe(name)
    expect(wrapper.findAll('[data-lit]')).toHaveLength(lit)
  })
})

describe('YStat', () => {
  it.each([
    [{ delta: -3, deltaInvert: true }, '▼', '-3%', 'ok', 'down 3 percent, nominal'],
    [{ delta: -3 }, '▼', '-3%', 'alert', 'down 3 percent, alert'],
    [{ delta: 12 }, '▲', '+12%', 'ok', 'up 12 percent, nominal'],
    [{ delta: 0 }, '', '0%', 'neutral', 'unchanged'],
  ])('%j shows %s %s in tone %s, named %j', (props, glyph, text, tone, name) => {
    const delta = mount(YStat, { props: { label: 'Runs', value: 1200, ...props } }).get('.y-stat__delta')
    expect(delta.attributes()).toMatchObject({ 'data-tone': tone, 'aria-label': name })
    expect(delta.find('.y-stat__glyph').exists() ? delta.get('.y-stat__glyph').text() : '').toBe(glyph)
    expect(delta.text()).toContain(text)
  })

  it('groups a number, keeps a text, and while loading says what loads', () => {
    expect(mount(YStat, { props: { label: 'Runs', value: 1234567 } }).get('.y-stat__value').text()).toBe(
      (1234567).toLocaleString(),
    )
    expect(mount(YStat, { props: { label: 'Runs', value: '12k' } }).get('.y-stat__value').text()).toBe('12k')
    const loading = mount(YStat, { props: { label: 'Runs', value: 3, loading: true } })
    expect(loading.find('.y-stat__value').exists()).toBe(false)
    expect(loading.get('[role="status"]').text()).toBe('Loading Runs')
  })
})

describe('YAvatar', () => {
  it.each([
    ['Ada Byron King', 'AK'],
    ['grace', 'GR'],
    ['  alan   turing  ', 'AT'],
    ['', ''],
  ])('name %j shows %j', (name, initials) => {
    const wrapper = mount(YAvatar, { props: { name } })
    expect(wrapper.get('.y-avatar__fallback').text()).toBe(initials)
  })

  it('is named by alt, else name; hidden when decorative or nameless', () => {
    const named = mount(YAvatar, { props: { name: 'Ada Lovelace', alt: 'Ada' } }).get('.y-avatar__fallback')
    expect(named.attributes()).toMatchObject({ role: 'img', 'aria-label': 'Ada' })
    expect(named.text()).toBe('AL')
    const decorative = mount(YAvatar, { props: { name: 'Ada', decorative: true } }).get('.y-avatar__fallback')
    expect(decorative.attributes('role')).toBeUndefined()
    expect(decorative.attributes('aria-hidden')).toBe('true')
  })

  it('adds a named status dot', () => {
    const dot = mount(YAvatar, { props: { name: 'A', status: 'ok', statusLabel: 'Online' } }).get('.y-avatar__status')
    expect(dot.attributes()).toMatchObject({ role: 'img', 'aria-label': 'Online', 'data-state': 'ok' })
  })

  it.each(['https://tracker.example/me.png', 'http://localhost:9/x.png', 'javascript:alert(1)', '//cdn.example/a.png'])(
    'never loads %j and warns that the content-security policy would refuse it',
    async (src) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
      const wrapper = mount(YAvatar, { props: { src, name: 'Ada' } })
      await nextTick()
      expect(wrapper.find('img').exists()).toBe(false)
      expect(wrapper.get('.y-avatar__fallback').text()).toBe('AD')
      expect(warn).toHaveBeenCalledTimes(1)
      expect(String(warn.mock.calls[0][0])).toMatch(/^\[YAvatar\] .*content-security policy/)
    },
  )
})
