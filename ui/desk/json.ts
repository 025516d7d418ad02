// The desk's own JSON: a strict reader for what a machine sends (one value,
// a depth limit, no repeated keys, no lone surrogates, objects without a
// prototype) and a canonical writer (keys in code-point order, no spaces).
import { bareRecord } from '@/lib/records'

export type DeskJson = null | boolean | number | string | DeskJson[] | { [key: string]: DeskJson }

export class JsonError extends Error {
  constructor(
    readonly reason: string,
    readonly position: number,
  ) {
    super(`${reason} at ${position}`)
    this.name = 'JsonError'
  }
}

/** Values entered at this depth or deeper are refused (the top value is at depth 0). */
export const DESK_JSON_MAX_DEPTH = 161

const hasOwn = (object: object, key: string) => Object.prototype.hasOwnProperty.call(object, key)

/** A key such as "__proto__" becomes an ordinary own member, with no prototype to reach. */
export function setOwn(object: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true })
}

const isSpace = (code: number) => code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d
const isDigit = (code: number) => code >= 0x30 && code <= 0x39

/** Reads exactly one JSON value, or throws `JsonError` with the reason and its position. */
export function readDeskJson(text: string): DeskJson {
  let at = 0
  const fail = (reason: string, position = at): never => {
    throw new JsonError(reason, position)
  }
  const skipSpace = () => {
    while (at < text.length && isSpace(text.charCodeAt(at))) at++
  }

  function value(depth: number): DeskJson {
    if (depth >= DESK_JSON_MAX_DEPTH) fail('nested too deeply')
    skipSpace()
    const code = text.charCodeAt(at)
    if (code === 0x7b) return object(depth)
    if (code === 0x5b) return array(depth)
    if (code === 0x22) return string()
    if (code === 0x2d || isDigit(code)) return number()
    for (const [word, literal] of LITERALS) {
      if (text.startsWith(word, at)) {
        at += word.length
        return literal
      }
    }
    return fail('expected a value')
  }

  function object(depth: number): DeskJson {
    at++ // {
    const out = bareRecord<DeskJson>()
    skipSpace()
    if (text.charCodeAt(at) === 0x7d) {
      at++
      return out
    }
    for (;;) {
      skipSpace()
      if (text.charCodeAt(at) !== 0x22) fail('expected a string')
      const keyAt = at
      const key = string()
      skipSpace()
      if (text.charCodeAt(at) !== 0x3a) fail('expected :')
      at++
      if (hasOwn(out, key)) fail('a key written twice', keyAt)
      setOwn(out, key, value(depth + 1))
      skipSpace()
      const next = text.charCodeAt(at)
      at++
      if (next === 0x7d) return out
      if (next !== 0x2c) fail('expected , or }', at - 1)
    }
  }

  function array(depth: number): DeskJson {
    at++ // [
    const out: DeskJson[] = []
    skipSpace()
    if (text.charCodeAt(at) === 0x5d) {
      at++
      return out
    }
    for (;;) {
      out.push(value(depth + 1))
      skipSpace()
      const next = text.charCodeAt(at)
      at++
      if (next === 0x5d) return out
      if (next !== 0x2c) fail('expected , or ]', at - 1)
    }
  }

  function hex4(): number {
    const digits = text.slice(at, at + 4)
    if (!/^[0-9a-fA-F]{4}$/.test(digits)) fail('a bad \\u escape')
    at += 4
    return parseInt(digits, 16)
  }

  function string(): string {
    const start = at
    at++ // opening quotation mark
    let out = ''
    let run = at
    for (;;) {
      if (at >= text.length) fail('an unterminated string', start)
      const code = text.charCodeAt(at)
      if (code === 0x22) {
        out += text.slice(run, at)
        at++
        return out
      }
      if (code < 0x20) fail('a control byte in a string')
      if (code !== 0x5c) {
        at++
        continue
      }
      out += text.slice(run, at)
      const escapeAt = at
      at++
      if (at >= text.length) fail('an unterminated escape', escapeAt)
      const kind = text[at]
      at++
      const simple = SIMPLE_ESCAPES[kind]
      if (simple !== undefined) out += simple
      else if (kind === 'u') {
        const unit = hex4()
        if (unit >= 0xdc00 && unit <= 0xdfff) fail('a lone surrogate', escapeAt)
        if (unit >= 0xd800 && unit <= 0xdbff) {
          if (text[at] !== '\\' || text[at + 1] !== 'u') fail('a lone surrogate', escapeAt)
          at += 2
          const low = hex4()
          if (low < 0xdc00 || low > 0xdfff) fail('a lone surrogate', escapeAt)
          out += String.fromCharCode(unit, low)
        } else out += String.fromCharCode(unit)
      } else fail('a bad escape', escapeAt)
      run = at
    }
  }

  function number(): number {
    const start = at
    if (text.charCodeAt(at) === 0x2d) at++
    if (!isDigit(text.charCodeAt(at))) fail('a malformed number', start)
    if (text.charCodeAt(at) === 0x30) {
      at++
      if (isDigit(text.charCodeAt(at))) fail('a malformed number', start)
    } else while (isDigit(text.charCodeAt(at))) at++
    if (text.charCodeAt(at) === 0x2e) {
      at++
      if (!isDigit(text.charCodeAt(at))) fail('a malformed number', start)
      while (isDigit(text.charCodeAt(at))) at++
    }
    if (text.charCodeAt(at) === 0x65 || text.charCodeAt(at) === 0x45) {
      at++
      if (text.charCodeAt(at) === 0x2b || text.charCodeAt(at) === 0x2d) at++
      if (!isDigit(text.charCodeAt(at))) fail('a malformed number', start)
      while (isDigit(text.charCodeAt(at))) at++
    }
    const result = Number(text.slice(start, at))
    if (!Number.isFinite(result)) fail('a number too large', start)
    return result
  }

  const result = value(0)
  skipSpace()
  if (at < text.length) fail('text after the document')
  return result
}

const LITERALS: ReadonlyArray<[string, DeskJson]> = [
  ['true', true],
  ['false', false],
  ['null', null],
]

const SIMPLE_ESCAPES: Readonly<Record<string, string>> = Object.assign(Object.create(null), {
  '"': '"',
  '\\': '\\',
  '/': '/',
  b: '\b',
  f: '\f',
  n: '\n',
  r: '\r',
  t: '\t',
})

/** Compares by Unicode code point, so keys outside the basic plane sort after U+FFFF. */
export function compareCodePoints(a: string, b: string): number {
  const left = Array.from(a)
  const right = Array.from(b)
  const n = Math.min(left.length, right.length)
  for (let i = 0; i < n; i++) {
    const diff = left[i].codePointAt(0)! - right[i].codePointAt(0)!
    if (diff !== 0) return diff
  }
  return left.length - right.length
}

/** A JSON string literal: quotation mark, backslash and control characters escaped, the rest as it is. */
export function quoteDeskJson(text: string): string {
  let out = '"'
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i)
    if (code === 0x22) out += '\\"'
    else if (code === 0x5c) out += '\\\\'
    else if (code === 0x0a) out += '\\n'
    else if (code === 0x0d) out += '\\r'
    else if (code === 0x09) out += '\\t'
    else if (code < 0x20) out += '\\u' + code.toString(16).padStart(4, '0')
    else out += text[i]
  }
  return out + '"'
}

/** Canonical JSON: no white space, object keys in code-point order, non-finite numbers as null. */
export function writeDeskJson(value: unknown): string {
  if (value === null || value === undefined) return 'null'
  if (value === true) return 'true'
  if (value === false) return 'false'
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : 'null'
  if (typeof value === 'string') return quoteDeskJson(value)
  if (Array.isArray(value)) return '[' + value.map(writeDeskJson).join(',') + ']'
  if (typeof value === 'object') {
    const record = value as Record<string, unknown>
    const keys = Object.keys(record).sort(compareCodePoints)
    return '{' + keys.map((key) => quoteDeskJson(key) + ':' + writeDeskJson(record[key])).join(',') + '}'
  }
  return 'null'
}
