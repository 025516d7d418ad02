import { describe, expect, it } from 'vitest'
import { createDeskFramer, frameDeskMessage, type FramerItem } from './framer'

const enc = (text: string) => new TextEncoder().encode(text)
const dec = (bytes: Uint8Array) => new TextDecoder().decode(bytes)
const E = '\x1b'
const BEL = '\x07'

/** Items as readable tuples: text runs and sequence bodies. */
const show = (items: FramerItem[]) =>
  items.map((item) => (item.kind === 'text' ? ['text', dec(item.bytes)] : ['seq', dec(item.body), item.st]))

describe('the desk framer', () => {
  it.each([
    ['a BEL-ended sequence', `${E}]7777;abc${BEL}`, [['seq', 'abc', false]]],
    ['an ST-ended sequence', `${E}]7777;abc${E}\\`, [['seq', 'abc', true]]],
    ['text around a sequence', `ls${E}]7777;x${BEL}ok`, [['text', 'ls'], ['seq', 'x', false], ['text', 'ok']]],
    ['another OSC as text', `${E}]0;title${BEL}`, [['text', `${E}]0;title${BEL}`]]],
    ['a colour escape as text', `${E}[31mred`, [['text', `${E}[31mred`]]],
    ['a double ESC before an introducer', `${E}${E}]7777;a${BEL}`, [['text', E], ['seq', 'a', false]]],
    ['a near miss of the number', `${E}]777x;`, [['text', `${E}]777x;`]]],
    ['an empty body', `${E}]7777;${BEL}`, [['seq', '', false]]],
  ])('reads %s', (_, input, expected) => {
    expect(show(createDeskFramer().push(enc(input)))).toEqual(expected)
  })

  it('recognises an introducer split across pushes and emits the text before it at once', () => {
    const framer = createDeskFramer()
    expect(show(framer.push(enc(`hello${E}]77`)))).toEqual([['text', 'hello']])
    expect(show(framer.push(enc(`77;body${BEL}tail`)))).toEqual([['seq', 'body', false], ['text', 'tail']])
  })

  it('takes a body at the limit and drops one a byte over, letting the terminal text after it flow', () => {
    const framer = createDeskFramer(8)
    expect(show(framer.push(enc(`${E}]7777;12345678${BEL}`)))).toEqual([['seq', '12345678', false]])
    expect(framer.dropped()).toBe(0)
    expect(show(framer.push(enc(`${E}]7777;123456789${BEL}after`)))).toEqual([['text', 'after']])
    expect(framer.dropped()).toBe(1)
  })

  it('drops a body broken by ESC X and gives ESC X back as text', () => {
    const framer = createDeskFramer()
    expect(show(framer.push(enc(`${E}]7777;ab${E}Xrest`)))).toEqual([['text', `${E}Xrest`]])
    expect(framer.dropped()).toBe(1)
  })

  it('lets the ESC that broke a body start the next sequence', () => {
    const framer = createDeskFramer()
    expect(show(framer.push(enc(`${E}]7777;ab${E}]7777;cd${BEL}`)))).toEqual([['seq', 'cd', false]])
    expect(framer.dropped()).toBe(1)
  })

  it('skips an oversized body up to ESC \\ even across pushes', () => {
    const framer = createDeskFramer(2)
    expect(framer.push(enc(`${E}]7777;abcdef`))).toEqual([])
    expect(show(framer.push(enc(`more${E}\\text`)))).toEqual([['text', 'text']])
    expect(framer.dropped()).toBe(1)
  })

  it.each([
    ['a lone ESC', E, E, 0],
    ['a partial introducer', `${E}]77`, `${E}]77`, 0],
    ['a partial body', `${E}]7777;abc`, '', 1],
  ])('flush of %s gives back its bytes and counts a lost body', (_, input, flushed, dropped) => {
    const framer = createDeskFramer()
    expect(framer.push(enc(input))).toEqual([])
    expect(dec(framer.flush())).toBe(flushed)
    expect(framer.dropped()).toBe(dropped)
    // Back in ground: the next bytes are plain text.
    expect(show(framer.push(enc('x')))).toEqual([['text', 'x']])
  })

  it('keeps a long body intact across its storage chunks', () => {
    const body = 'q'.repeat(10_000)
    const framer = createDeskFramer()
    const items = [...framer.push(enc(`${E}]7777;${body.slice(0, 5000)}`)), ...framer.push(enc(`${body.slice(5000)}${BEL}`))]
    expect(show(items)).toEqual([['seq', body, false]])
  })

  it('reset discards a partial body without counting it', () => {
    const framer = createDeskFramer()
    framer.push(enc(`${E}]7777;half`))
    framer.reset()
    expect(show(framer.push(enc(`${BEL}x`)))).toEqual([['text', `${BEL}x`]])
    expect(framer.dropped()).toBe(0)
  })

  it.each([false, true])('reads back what it frames (ST %s)', (st) => {
    const items = createDeskFramer().push(frameDeskMessage(enc('in;0;sync'), st))
    expect(show(items)).toEqual([['seq', 'in;0;sync', st]])
  })
})
