// The strict JSON reader and writer for JSON the user types: it reads one value
// and writes it again in a fixed form, without building objects, so numbers of
// any length and repeated keys survive as typed.

export class StateSyntaxError extends Error {
  constructor(
    message: string,
    readonly position: number,
  ) {
    super(message)
    this.name = 'StateSyntaxError'
  }
}

export interface StrictJsonOptions {
  compact?: boolean
  sortKeys?: boolean
}

/** Deeper nesting is refused with its own message rather than overflowing the stack. */
export const MAX_JSON_DEPTH = 256

export function quoteJsonString(text: string): string {
  let out = '"'
  for (const ch of text) {
    const code = ch.codePointAt(0)!
    if (ch === '"') out += '\\"'
    else if (ch === '\\') out += '\\\\'
    else if (ch === '\n') out += '\\n'
    else if (ch === '\r') out += '\\r'
    else if (ch === '\t') out += '\\t'
    else if (ch === '\b') out += '\\b'
    else if (ch === '\f') out += '\\f'
    else if (code < 32) out += '\\u' + code.toString(16).padStart(4, '0')
    else out += ch
  }
  return out + '"'
}

export function formatJsonFloat(x: number): string {
  if (Number.isNaN(x)) return 'NaN'
  if (x === Infinity) return 'Infinity'
  if (x === -Infinity) return '-Infinity'
  if (x === 0) return Object.is(x, -0) ? '-0.0' : '0.0'
  const sign = x < 0 ? '-' : ''
  // The shortest digits that read back as the same double, and the exponent of the first.
  const [mantissa, exponent] = Math.abs(x).toExponential().split('e')
  const digits = mantissa.replace('.', '')
  const k = Number(exponent)
  if (k >= -4 && k < 16) {
    if (k >= digits.length - 1) return `${sign}${digits}${'0'.repeat(k - digits.length + 1)}.0`
    if (k >= 0) return `${sign}${digits.slice(0, k + 1)}.${digits.slice(k + 1)}`
    return `${sign}0.${'0'.repeat(-k - 1)}${digits}`
  }
  const rest = digits.length > 1 ? `.${digits.slice(1)}` : ''
  const expSign = k < 0 ? '-' : '+'
  return `${sign}${digits[0]}${rest}e${expSign}${String(Math.abs(k)).padStart(2, '0')}`
}

const WHITE = new Set([' ', '\t', '\n', '\r'])
const NUMBER = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y
const ESCAPES: Record<string, string> = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' }

/** Code-point order, a shorter prefix first. */
function compareKeys(a: string, b: string): number {
  const left = [...a]
  const right = [...b]
  for (let i = 0; i < Math.min(left.length, right.length); i++) {
    const d = left[i].codePointAt(0)! - right[i].codePointAt(0)!
    if (d !== 0) return d
  }
  return left.length - right.length
}

export function readStrictJson(text: string, options: StrictJsonOptions = {}): string {
  const { compact = false, sortKeys = false } = options
  const comma = compact ? ',' : ', '
  const colon = compact ? ':' : ': '
  let at = 0

  const fail = (message: string): never => {
    throw new StateSyntaxError(message, at)
  }
  const skipWhite = () => {
    while (at < text.length && WHITE.has(text[at])) at++
  }

  function readString(): string {
    at++ // the opening quote
    let out = ''
    for (;;) {
      if (at >= text.length) fail('A string is missing its closing quote.')
      const ch = text[at]
      if (ch === '"') {
        at++
        return out
      }
      if (ch === '\\') {
        const next = text[at + 1]
        if (next === 'u') {
          const hex = text.slice(at + 2, at + 6)
          if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail('A \\u escape needs four hex digits.')
          out += String.fromCharCode(parseInt(hex, 16))
          at += 6
        } else if (next !== undefined && Object.hasOwn(ESCAPES, next)) {
          out += ESCAPES[next]
          at += 2
        } else {
          fail('Unknown escape in a string.')
        }
        continue
      }
      if (ch.charCodeAt(0) < 32) fail('A string can\'t hold a raw line break; write \\n.')
      out += ch
      at++
    }
  }

  function readNumber(): string {
    NUMBER.lastIndex = at
    const match = NUMBER.exec(text)
    if (!match) return fail('Expected a value.')
    at += match[0].length
    const written = match[0]
    if (/^-?(?:0|[1-9][0-9]*)$/.test(written)) return written === '-0' ? '0' : written
    const value = Number(written)
    if (!Number.isFinite(value)) fail('That number is too large.')
    return formatJsonFloat(value)
  }

  function readValue(depth: number): string {
    skipWhite()
    if (depth > MAX_JSON_DEPTH) fail('The value is nested too deeply.')
    const ch = text[at]
    if (ch === '{') return readObject(depth + 1)
    if (ch === '[') return readArray(depth + 1)
    if (ch === '"') return quoteJsonString(readString())
    for (const word of ['true', 'false', 'null']) {
      if (text.startsWith(word, at)) {
        at += word.length
        return word
      }
    }
    if (ch === '-' || (ch >= '0' && ch <= '9')) return readNumber()
    return fail('Expected a value.')
  }

  function readObject(depth: number): string {
    at++
    const members: [string, string][] = []
    skipWhite()
    if (text[at] === '}') {
      at++
      return '{}'
    }
    for (;;) {
      skipWhite()
      if (text[at] !== '"') fail('Expected a quoted string.')
      const key = readString()
      skipWhite()
      if (text[at] !== ':') fail('Expected a colon after a key.')
      at++
      members.push([key, readValue(depth)])
      skipWhite()
      if (text[at] === ',') {
        at++
        continue
      }
      if (text[at] === '}') {
        at++
        break
      }
      fail('Expected a comma or a closing brace.')
    }
    let kept = members
    if (sortKeys) {
      const byKey = new Map<string, string>()
      for (const [key, value] of members) byKey.set(key, value)
      kept = [...byKey].sort(([a], [b]) => compareKeys(a, b))
    }
    return '{' + kept.map(([key, value]) => quoteJsonString(key) + colon + value).join(comma) + '}'
  }

  function readArray(depth: number): string {
    at++
    const items: string[] = []
    skipWhite()
    if (text[at] === ']') {
      at++
      return '[]'
    }
    for (;;) {
      items.push(readValue(depth))
      skipWhite()
      if (text[at] === ',') {
        at++
        continue
      }
      if (text[at] === ']') {
        at++
        break
      }
      fail('Expected a comma or a closing bracket.')
    }
    return '[' + items.join(comma) + ']'
  }

  skipWhite()
  let result: string
  if (text[at] === '"') result = readString()
  else result = readValue(0)
  skipWhite()
  if (at < text.length) fail('There is more after the value.')
  return result
}

export const canonicalJson = (text: string) => readStrictJson(text, { compact: true, sortKeys: true })
