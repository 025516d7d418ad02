import { describe, expect, it } from 'vitest'
import { utf8Length } from '@/lib/utf8'
import { quoteDeskJson, writeDeskJson } from '../json'
import { captureKeyName, focusStops, matchesCapture, matchesShortcut, trimUiValue, writeUiEvent, type UiKeyEvent } from './events'
import { readUiNode } from './read'

const key = (key: string, code: string, mods = ''): UiKeyEvent => ({
  key, code, ctrlKey: mods.includes('c'), altKey: mods.includes('a'), shiftKey: mods.includes('s'), metaKey: mods.includes('m'),
})

describe('event values', () => {
  it('cuts a long text so its quoted form fits 32 KiB', () => {
    expect(trimUiValue('x'.repeat(40_000))).toBe('x'.repeat(32_766))
    const quoted = trimUiValue('"'.repeat(20_000)) as string
    expect(quoted.length).toBe(16_383)
    const emoji = trimUiValue('😀'.repeat(9_000)) as string
    expect(utf8Length(quoteDeskJson(emoji))).toBeLessThanOrEqual(32_768)
    expect(emoji.length % 2).toBe(0)
  })

  it('ends a list at the first entry that would not fit', () => {
    const list = trimUiValue(['a'.repeat(20_000), 'b'.repeat(20_000), 'c']) as string[]
    expect(list.map((entry) => entry.length)).toEqual([20_000])
    const long = trimUiValue(['x'.repeat(40_000)]) as string[]
    expect(utf8Length(writeDeskJson(long))).toBeLessThanOrEqual(32_768)
    expect(trimUiValue({ a: 1 })).toEqual({ a: 1 })
  })

  it('writes the record canonically', () => {
    expect(writeUiEvent(7, 'ok', 'press', undefined)).toBe('{"event":"press","node":"ok","seq":7,"value":null}')
  })
})

describe('shortcuts and captures', () => {
  it.each([
    ['Ctrl+Shift+K', key('K', 'KeyK', 'cs'), true],
    ['ctrl + shift + k', key('K', 'KeyK', 'cs'), true],
    ['Ctrl+K', key('K', 'KeyK', 'cs'), false],
    ['Cmd+S', key('s', 'KeyS', 'm'), true],
    ['Ctrl+S', key('ы', 'KeyS', 'c'), true],
    ['Alt+Enter', key('Enter', 'Enter', 'a'), true],
    ['F6', key('F6', 'F6'), false],
    ['Ctrl+Alt+ArrowLeft', key('ArrowLeft', 'ArrowLeft', 'ca'), false],
    ['Hyper+K', key('k', 'KeyK'), false],
  ])('shortcut %s', (text, event, expected) => {
    expect(matchesShortcut(text, event)).toBe(expected)
  })

  it.each([
    ['j', key('j', 'KeyJ'), true],
    ['J', key('J', 'KeyJ', 's'), true],
    ['j', key('j', 'KeyJ', 'c'), false],
    ['*', key('j', 'KeyJ'), false],
    ['Ctrl+J', key('j', 'KeyJ', 'c'), true],
    ['F6', key('F6', 'F6'), false],
  ])('capture %s', (capture, event, expected) => {
    expect(matchesCapture(capture, event)).toBe(expected)
  })

  it.each([
    [key('K', 'KeyK', 'cs'), 'Ctrl+Shift+K'],
    [key('A', 'KeyA', 's'), 'A'],
    [key('Enter', 'Enter', 'a'), 'Alt+Enter'],
    [key('v', 'KeyV', 'c'), null],
    [key('c', 'KeyC', 'm'), null],
    [key('c', 'KeyC', 'ca'), 'Ctrl+Alt+C'],
    [key(' ', 'Space', 's'), 'Shift+Space'],
    [key('ArrowUp', 'ArrowUp', 's'), 'Shift+ArrowUp'],
    [key('7', 'Digit7', 'a'), 'Alt+7'],
    [key('Shift', 'ShiftLeft', 's'), null],
    [key('Tab', 'Tab'), null],
    [key('F6', 'F6'), null],
    [key('F6', 'F6', 'c'), 'Ctrl+F6'],
  ])('capture name of %j', (event, name) => {
    expect(captureKeyName(event)).toBe(name)
  })
})

describe('focusStops', () => {
  const node = (value: unknown) => readUiNode(value as never)
  it('looks through single wrappers and skips hidden children', () => {
    const tree = node({ k: 'scroll', id: 's', c: [
      { k: 'text', id: 'gone', p: { hidden: true } },
      { k: 'list', id: 'l', c: [{ k: 'item', id: 'a' }, { k: 'item', id: 'b', p: { hidden: false } }] },
    ] })
    expect(focusStops(tree)).toEqual(['a', 'b'])
  })

  it('stops at a single wrapper without children, and gives up after 32 wrappers', () => {
    expect(focusStops(node({ k: 'scroll', id: 's', c: [{ k: 'card', id: 'c' }] }))).toEqual(['c'])
    let deep: unknown = { k: 'item', id: 'leaf' }
    for (let i = 0; i < 30; i++) deep = { k: 'col', id: `c${i}`, c: [deep] }
    expect(focusStops(node({ k: 'scroll', id: 's', c: [deep] }))).toEqual(['leaf'])
    // Node reading refuses deeper trees, so the cap is reached only by a hand-built chain.
    let chain = { k: 'item', id: 'leaf', p: {}, c: [] as unknown[] }
    for (let i = 0; i < 40; i++) chain = { k: 'col', id: `w${i}`, p: {}, c: [chain] }
    expect(focusStops(chain as never)).toEqual([])
  })
})
