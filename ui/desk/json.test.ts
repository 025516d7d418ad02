import { describe, expect, it } from 'vitest'
import { JsonError, quoteDeskJson, readDeskJson, writeDeskJson } from './json'

const nested = (n: number) => '['.repeat(n) + ']'.repeat(n)

function reasonOf(text: string): string {
  try {
    readDeskJson(text)
  } catch (error) {
    expect(error).toBeInstanceOf(JsonError)
    return (error as JsonError).reason
  }
  throw new Error(`accepted ${text}`)
}

describe('the strict desk JSON reader', () => {
  it('reads one value with surrounding white space', () => {
    expect(readDeskJson(' \t\r\n{"a":[1,-2.5e3,true,false,null,"x\\u00e9\\ud83d\\ude00"]} ')).toEqual({
      a: [1, -2500, true, false, null, 'xé😀'],
    })
  })

  it('accepts 161 nested arrays and refuses 162 without a stack overflow', () => {
    expect(() => readDeskJson(nested(161))).not.toThrow()
    expect(reasonOf(nested(162))).toBe('nested too deeply')
    expect(reasonOf(nested(100_000))).toBe('nested too deeply')
  })

  it.each([
    ['01', 'a malformed number'],
    ['1.', 'a malformed number'],
    ['1e', 'a malformed number'],
    ['-', 'a malformed number'],
    ['1e+', 'a malformed number'],
    ['1e999', 'a number too large'],
    ['{"a":1,"a":2}', 'a key written twice'],
    ['{"a" 1}', 'expected :'],
    ['{"a":1 "b":2}', 'expected , or }'],
    ['[1 2]', 'expected , or ]'],
    ['{1:2}', 'expected a string'],
    ['', 'expected a value'],
    ['[,]', 'expected a value'],
    ['nul', 'expected a value'],
    ['"abc', 'an unterminated string'],
    ['"abc\\', 'an unterminated escape'],
    ['"\\ud800"', 'a lone surrogate'],
    ['"\\ud800\\u0041"', 'a lone surrogate'],
    ['"\\udc00"', 'a lone surrogate'],
    ['"\\x"', 'a bad escape'],
    ['"\\u12g4"', 'a bad \\u escape'],
    ['"a\tb"', 'a control byte in a string'],
    ['1 2', 'text after the document'],
    ['{} \u00a0', 'text after the document'],
  ])('refuses %j as %s', (text, reason) => {
    expect(reasonOf(text)).toBe(reason)
  })

  it('says where it stopped', () => {
    expect(() => readDeskJson('[1,]')).toThrow('expected a value at 3')
  })

  it('keeps "__proto__" as an ordinary member of an object without a prototype', () => {
    const value = readDeskJson('{"__proto__":{"polluted":true},"constructor":1}') as Record<string, unknown>
    expect(Object.getPrototypeOf(value)).toBeNull()
    expect(Object.keys(value)).toEqual(['__proto__', 'constructor'])
    expect(value['__proto__']).toEqual({ polluted: true })
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })
})

describe('the canonical desk JSON writer', () => {
  it('orders keys by code point with no white space', () => {
    expect(writeDeskJson({ b: 1, a: [true, null] })).toBe('{"a":[true,null],"b":1}')
    // U+FFFF sorts before a character outside the basic plane; a prefix sorts first.
    expect(writeDeskJson({ '😀': 1, '\uffff': 2, ab: 3, a: 4 })).toBe('{"a":4,"ab":3,"\uffff":2,"😀":1}')
  })

  it('writes non-finite numbers as null and numbers in their shortest form', () => {
    expect(writeDeskJson([NaN, Infinity, 0.1, 1e21, -0])).toBe('[null,null,0.1,1e+21,0]')
  })

  it('escapes only the quotation mark, backslash and control characters', () => {
    expect(quoteDeskJson('a"b\\c\nd\re\tf\u0001g\u007fé')).toBe('"a\\"b\\\\c\\nd\\re\\tf\\u0001g\u007fé"')
  })
})
