import { describe, expect, it } from 'vitest'
import {
  addedLines,
  defaultDayLabel,
  itemKeyOf,
  logStamp,
  messageStamp,
  newLinesText,
  readDate,
  threadRows,
} from './threadLogic'

describe('threadRows', () => {
  it('opens a day at the first timed item and at each change of local day; untimed items do neither', () => {
    const items = [
      { id: 'a' },
      { id: 'b', timestamp: new Date(2025, 3, 1, 9, 0) },
      { id: 'c' },
      { id: 'd', timestamp: new Date(2025, 3, 1, 23, 59).getTime() },
      { id: 'e', timestamp: 'not a date' },
      { id: 'f', timestamp: new Date(2025, 3, 2, 0, 1).toISOString() },
    ]
    const opening = threadRows(items, 'id', 'timestamp').map((row) => (row.day ? row.key : '-'))
    expect(opening).toEqual(['-', 'b', '-', '-', '-', 'f'])
  })

  it('makes no dividers for items without times', () => {
    expect(threadRows([{ id: 1 }, { id: 2, timestamp: '' }], 'id', 'timestamp').some((row) => row.day)).toBe(false)
  })

  it.each([
    [{ id: 'x' }, 'x'],
    [{ id: 7 }, 7],
    [{ id: { nested: true } }, 3],
    [{}, 3],
  ])('keys %j as %j (its index 3 when the field is no text or number)', (item, key) => {
    expect(itemKeyOf(item, 3, 'id')).toBe(key)
  })
})

describe('defaultDayLabel', () => {
  const now = new Date(2025, 5, 15, 10, 0)
  it.each([
    [new Date(2025, 5, 15, 0, 5), 'Today'],
    [new Date(2025, 5, 14, 23, 0), 'Yesterday'],
    [new Date(2025, 5, 10, 12, 0), 'Tuesday, Jun 10'],
    [new Date(2024, 11, 31, 12, 0), 'Tuesday, Dec 31, 2024'],
  ])('%s reads %j', (date, label) => {
    expect(defaultDayLabel(date, now, 'en')).toBe(label)
  })

  it('speaks the locale it is given', () => {
    expect(defaultDayLabel(new Date(2025, 5, 10), now, 'de')).toBe('Dienstag, 10. Juni')
  })

  it('keeps each locale and form apart when they alternate', () => {
    const thisYear = new Date(2025, 5, 10)
    const lastYear = new Date(2024, 11, 31)
    const at = new Date(2025, 5, 10, 9, 5)
    const stamp = (locale: string) => new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(at)
    const labels = ['en', 'de', 'en', 'de'].flatMap((locale) => [
      defaultDayLabel(thisYear, now, locale),
      defaultDayLabel(lastYear, now, locale),
      messageStamp(at, locale),
    ])
    expect(labels.slice(0, 6)).toEqual([
      'Tuesday, Jun 10',
      'Tuesday, Dec 31, 2024',
      stamp('en'),
      'Dienstag, 10. Juni',
      'Dienstag, 31. Dez. 2024',
      stamp('de'),
    ])
    expect(labels.slice(6)).toEqual(labels.slice(0, 6))
  })
})

describe('log helpers', () => {
  const at = new Date(2025, 0, 2, 3, 4, 5)
  it.each([
    [at, 'time', '03:04:05'],
    [at.getTime(), 'datetime', '2025-01-02 03:04:05'],
    [at.toISOString(), 'time', '03:04:05'],
    [at, 'off', ''],
    ['yesterday-ish', 'time', ''],
    [undefined, 'datetime', ''],
  ] as const)('stamp of %j as %s is %j', (ts, mode, text) => {
    expect(logStamp(ts, mode)).toBe(text)
  })

  it('reads dates leniently and rejects the unreadable', () => {
    expect(readDate(0)?.getTime()).toBe(0)
    expect(readDate('  ')).toBeNull()
    expect(readDate(new Date('nope'))).toBeNull()
    expect(readDate({})).toBeNull()
  })

  it('finds the lines added since the last look, in a capped buffer or in fresh records', () => {
    const [a, b, c, d] = ['a', 'b', 'c', 'd'].map((text) => ({ text }))
    expect(addedLines([a, b, c], b, 2)).toEqual([c])
    expect(addedLines([b, c, d], b, 3)).toEqual([c, d])
    expect(addedLines([a], undefined, 0)).toEqual([a])
    // Fresh records on every change: counted by growth.
    expect(addedLines([{ ...a }, { ...b }, { ...c }], b, 2)).toEqual([{ ...c }])
    expect(addedLines([c, d], b, 2)).toEqual([])
    expect(newLinesText([a])).toBe('1 new line: a')
    expect(newLinesText([a, b, c])).toBe('3 new lines, last: c')
  })
})
