import { describe, expect, it, vi } from 'vitest'
import { batchQueue } from './batch'
import { lastValue, linePath, niceTicks, padExtent, thinSeries, type Point } from './chart'
import {
  formatByteRate,
  formatChartNumber,
  formatCount,
  formatDuration,
  formatEta,
  formatGigabytes,
  formatPercent,
  formatRate,
  formatStamp,
} from './format'
import { mapLabError } from './labError'
import { messageText, trainingEndStates, publishEndStates } from './records'
import { canonicalJson, formatJsonFloat, quoteJsonString, readStrictJson, StateSyntaxError } from './strictJson'
import { likelihoodBand, showToken } from './tokens'
import { pictureReadiness, pictureStageOf, runPhaseWord, trainingStateTone, visibilitySentence } from './words'

describe('the strict JSON reader', () => {
  it('normalises spacing and float forms, keeps integers and order; canonical form sorts and compacts', () => {
    const typed = ' {  "b" : 1 ,"a":[ 1.50 , -0 ] } '
    expect(readStrictJson(typed)).toBe('{"b": 1, "a": [1.5, 0]}')
    expect(canonicalJson(typed)).toBe('{"a":[1.5,0],"b":1}')
  })

  it('keeps integers of any length exactly and writes other numbers as floats', () => {
    expect(readStrictJson('[123456789012345678901234567890, 1E2, 1e-7, 1.5e20, 0.5, 1000.0]')).toBe(
      '[123456789012345678901234567890, 100.0, 1e-07, 1.5e+20, 0.5, 1000.0]',
    )
  })

  it('keeps repeated keys, and the canonical form keeps the last', () => {
    expect(readStrictJson('{"a":1,"a":2}')).toBe('{"a": 1, "a": 2}')
    expect(canonicalJson('{"a":1,"a":2}')).toBe('{"a":2}')
  })

  it('sorts keys by code point with a shorter prefix first', () => {
    expect(canonicalJson('{"é":1,"z":2,"Z":3,"ab":4,"a":5,"😀":6,"\uffff":7}')).toBe(
      '{"Z":3,"a":5,"ab":4,"z":2,"é":1,"\uffff":7,"😀":6}',
    )
  })

  it('gives a lone string its content, and escapes control characters inside values', () => {
    expect(readStrictJson(' "line\\nbreak" ')).toBe('line\nbreak')
    expect(readStrictJson('["\\u0001\\t\\u00e9"]')).toBe('["\\u0001\\té"]')
    expect(quoteJsonString('a"b\\c\u001f')).toBe('"a\\"b\\\\c\\u001f"')
  })

  it.each([
    ['', 'Expected a value.'],
    ['   ', 'Expected a value.'],
    ['01', 'There is more after the value.'],
    ['"x" y', 'There is more after the value.'],
    ['[1,]', 'Expected a value.'],
    ['{"a":1,}', 'Expected a quoted string.'],
    ['{a:1}', 'Expected a quoted string.'],
    ['{"a" 1}', 'Expected a colon after a key.'],
    ['{"a":1 "b":2}', 'Expected a comma or a closing brace.'],
    ['[1 2]', 'Expected a comma or a closing bracket.'],
    ['"\\x"', 'Unknown escape in a string.'],
    ['"\\u12"', 'A \\u escape needs four hex digits.'],
    ['"a\nb"', "A string can't hold a raw line break; write \\n."],
    ['"open', 'A string is missing its closing quote.'],
    ['+1', 'Expected a value.'],
    ['.5', 'Expected a value.'],
    ['NaN', 'Expected a value.'],
    ['1e400', 'That number is too large.'],
    ['[1] garbage', 'There is more after the value.'],
  ])('refuses %j: %s', (text, message) => {
    expect(() => readStrictJson(text)).toThrow(new StateSyntaxError(message, 0).message)
  })

  it('refuses deep nesting with its own error rather than overflowing', () => {
    const deep = '['.repeat(200_000)
    let caught: unknown
    try {
      readStrictJson(deep)
    } catch (error) {
      caught = error
    }
    expect(caught).toBeInstanceOf(StateSyntaxError)
    expect((caught as StateSyntaxError).message).toBe('The value is nested too deeply.')
  })

  it.each([
    [0, '0.0'],
    [-0, '-0.0'],
    [1e16, '1e+16'],
    [1e15, '1000000000000000.0'],
    [0.0001, '0.0001'],
    [0.00001, '1e-05'],
    [-2.5, '-2.5'],
    [123.456, '123.456'],
  ])('writes the float %d as %s', (value, text) => {
    expect(formatJsonFloat(value)).toBe(text)
  })
})

describe('lab errors', () => {
  it.each([
    ['malformed_request', 'Unknown OP studio.x', 'restart'],
    ['unknown_op', 'whatever', 'restart'],
    ['not_enrolled', 'ignored', 'status'],
    ['capability_disabled', '', 'plugins'],
    ['bridge_disconnected', '', 'status'],
  ])('%s with %j offers %s', (code, message, remedy) => {
    expect(mapLabError(code, message).remedy).toBe(remedy)
  })

  it('shows the trimmed message where the code has no fixed sentence, else a fallback', () => {
    expect(mapLabError('model_not_found', '   ')).toEqual({ sentence: "That model isn't on this computer.", remedy: 'lending' })
    expect(mapLabError('context_exceeded', '  too long  ').sentence).toBe('too long')
    expect(mapLabError('mystery', null)).toEqual({ sentence: 'Something went wrong.', remedy: 'none' })
    expect(mapLabError('not_enrolled', 'raw service words').sentence).toBe("This computer isn't set up with your Kelmar yet.")
  })
})

describe('formatters at their boundaries', () => {
  it.each<[(v: number) => string, number, string]>([
    [formatDuration, 999, '999 ms'],
    [formatDuration, 9_950, '9.9 s'],
    [formatDuration, 59_999, '60 s'],
    [formatDuration, 90_000, '1 min 30 s'],
    [formatDuration, 120_000, '2 min'],
    [formatDuration, 3_600_000, '1 h'],
    [formatDuration, 5_400_000, '1 h 30 min'],
    [formatDuration, -1, '—'],
    [formatEta, 59_999, 'under a minute'],
    [formatEta, 60 * 60_000, 'about 1 h'],
    [formatEta, 90 * 60_000, 'about 1 h 30 min'],
    [formatEta, 0, '—'],
    [formatRate, 99.94, '99.9 tok/s'],
    [formatRate, 100.4, '100 tok/s'],
    [formatRate, 0, '—'],
    [formatPercent, 0.004, '0.4%'],
    [formatPercent, 0, '0%'],
    [formatPercent, 0.5, '50%'],
    [formatCount, 9_999, '9,999'],
    [formatCount, 12_345, '12.3k'],
    [formatCount, 2_500_000, '2.5M'],
    [formatCount, 3e9, '3.0B'],
    [formatChartNumber, 0.0025, '2.5e-3'],
    [formatChartNumber, 0.001, '1e-3'],
    [formatChartNumber, 1.5, '1.5'],
    [formatChartNumber, 0.1, '0.1'],
    [formatChartNumber, 250, '250'],
    [formatChartNumber, 12.25, '12.3'],
    [formatChartNumber, 0, '0'],
    [formatByteRate, 999, '999 B/s'],
    [formatByteRate, 1500, '2 KB/s'],
    [formatByteRate, 2.5e6, '2.5 MB/s'],
    [formatGigabytes, 1024 ** 3 * 12.4, '12 GB'],
    [formatGigabytes, 1024 ** 3 * 1.25, '1.3 GB'],
    [formatGigabytes, 1000, '1 MB'],
    [formatGigabytes, NaN, '—'],
  ])('%o of %d reads %s', (format, value, text) => {
    expect(format(value)).toBe(text)
  })

  it('stamps a time of today as its hour and minute, another day as its date, nothing as a dash', () => {
    const now = new Date(2026, 4, 20, 18, 0).getTime()
    const earlier = new Date(2026, 4, 20, 9, 5)
    const before = new Date(2025, 11, 31, 23, 59)
    expect(formatStamp(earlier.getTime(), now)).toBe(earlier.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' }))
    expect(formatStamp(before.getTime(), now)).toBe(before.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' }))
    expect(formatStamp(0, now)).toBe('—')
  })
})

describe('words and records', () => {
  it('reads run, stage and state words with their fallbacks', () => {
    expect(runPhaseWord('prefill', 'decide')).toBe('Reading')
    expect(runPhaseWord('prefill', 'chat')).toBe('Reading your message')
    expect(runPhaseWord('warming_up', 'chat')).toBe('Warming up')
    expect(runPhaseWord('constructor', 'chat')).toBe('Constructor')
    expect(pictureStageOf('encoding_prompt')).toBe('prompt')
    expect(pictureStageOf('denoising')).toBe('draw')
    expect(pictureStageOf('anything')).toBe('develop')
    expect(trainingStateTone('mystery')).toBe('active')
    expect(visibilitySentence('other')).toContain('Every computer on vrenk')
    expect(pictureReadiness({ complete: true, license_terms: { requires_acknowledgement: true } })).toBe(
      'Needs its license accepted',
    )
    expect(pictureReadiness({ missing: ['vae', 'unet'] })).toBe('Missing its vae, unet')
  })

  it('tells running jobs from ended ones, unknown states counting as running', () => {
    expect(['queued', 'teacher', 'importing', 'mystery'].filter((s) => trainingEndStates.includes(s))).toEqual([])
    expect(['done', 'stopped', 'failed'].every((s) => trainingEndStates.includes(s))).toBe(true)
    expect(['hashing', 'uploading', 'completing', 'publishing'].some((s) => publishEndStates.includes(s))).toBe(false)
  })

  it.each([
    [{ message: 'hi' }, 'hi'],
    [{ message: { content: 'hi' } }, 'hi'],
    [{ message: {} }, ''],
    [{}, ''],
    [null, ''],
    [undefined, ''],
  ])('messageText of %o is %j', (result, text) => {
    expect(messageText(result)).toBe(text)
  })

  it.each([
    ['', '∅'],
    ['a\nb\tc', 'a↵b⇥c'],
    ['  ', '␣␣'],
    [' x', ' x'],
  ])('shows the token %j as %j', (token, shown) => {
    expect(showToken(token)).toBe(shown)
  })

  it.each([
    [0.9, 4],
    [0.89, 3],
    [0.6, 3],
    [0.3, 2],
    [0.1, 1],
    [0.09, 0],
    [undefined, 0],
  ])('likelihood %s is band %d', (p, band) => {
    expect(likelihoodBand(p)).toBe(band)
  })
})

describe('the batch queue', () => {
  it('hands fifty pushes before a frame to its handler once', () => {
    const scheduled: (() => void)[] = []
    const handler = vi.fn()
    const queue = batchQueue<number>(handler, (run) => scheduled.push(run))
    for (let i = 0; i < 50; i++) queue.push(i)
    expect(scheduled).toHaveLength(1)
    expect(queue.pending).toBe(50)
    scheduled[0]()
    expect(handler).toHaveBeenCalledTimes(1)
    expect(handler.mock.calls[0][0]).toHaveLength(50)
  })

  it('calls nothing when cleared before its scheduled flush', () => {
    const scheduled: (() => void)[] = []
    const handler = vi.fn()
    const queue = batchQueue<number>(handler, (run) => scheduled.push(run))
    queue.push(1)
    queue.clear()
    scheduled[0]()
    expect(handler).not.toHaveBeenCalled()
  })
})

describe('the line chart geometry', () => {
  const series = (n: number, f: (i: number) => number): Point[] => Array.from({ length: n }, (_, i) => [i, f(i)])

  it('draws a short series whole and thins a long one, keeping its extremes and last point', () => {
    expect(thinSeries(series(10, (i) => i), 480)).toHaveLength(10)
    const long = series(10_000, (i) => Math.sin(i / 50) * (i === 4321 ? 10 : 1))
    long[7777] = [7777, -20]
    const thin = thinSeries(long, 480)
    expect(thin.length).toBeLessThanOrEqual(481)
    expect(thin).toContain(long[4321])
    expect(thin).toContain(long[7777])
    expect(thin.at(-1)).toBe(long.at(-1))
  })

  it('splits a line at a gap and pads a flat series', () => {
    const identity = (v: number) => v
    expect(linePath([[0, 1], [1, NaN], [2, 3], [3, 4]], identity, identity)).toBe('M0 1M2 3L3 4')
    expect(padExtent([5, 5])).toEqual([4.6, 5.4])
    expect(padExtent([0, 0])).toEqual([-1, 1])
    expect(lastValue([[0, 1], [1, NaN]])).toBe(1)
    expect(lastValue([])).toBeNull()
  })

  it('picks nice ticks', () => {
    expect(niceTicks(0, 100, 4)).toEqual([0, 20, 40, 60, 80, 100])
    expect(niceTicks(0.1, 0.35, 3)).toEqual([0.1, 0.2, 0.3])
    expect(niceTicks(0, 1, 3)).toEqual([0, 0.5, 1])
    expect(niceTicks(5, 5, 3)).toEqual([5])
    expect(niceTicks(NaN, 1, 3)).toEqual([])
  })
})
