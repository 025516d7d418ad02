// The small JSON bodies of desk messages: one flat object whose members are
// scalars or short lists of scalars. Anything richer is refused.
import { bareRecord } from '@/lib/records'
import { setOwn } from './json'

export type FlatScalar = string | number | boolean | null
export type FlatValue = FlatScalar | FlatScalar[]

const MAX_LIST = 32
const MAX_INTEGER_TEXT = 12

/** One flat JSON object, or nothing; keys become own members of a prototype-free object. */
export function readFlatJson(text: string): Record<string, FlatValue> | null {
  let at = 0
  const space = () => {
    while (at < text.length && ' \t\n\r'.includes(text[at])) at++
  }

  function string(): string | null {
    if (text[at] !== '"') return null
    at++
    let out = ''
    while (at < text.length) {
      const code = text.charCodeAt(at)
      if (code === 0x22) {
        at++
        return out
      }
      if (code < 0x20) return null
      if (code !== 0x5c) {
        out += text[at++]
        continue
      }
      const kind = text[at + 1]
      at += 2
      if (kind === 'u') {
        const digits = text.slice(at, at + 4)
        if (!/^[0-9a-fA-F]{4}$/.test(digits)) return null
        const unit = parseInt(digits, 16)
        if (unit >= 0xd800 && unit <= 0xdfff) return null
        out += String.fromCharCode(unit)
        at += 4
      } else {
        const simple = kind === undefined ? undefined : ESCAPES[kind]
        if (simple === undefined) return null
        out += simple
      }
    }
    return null
  }

  function scalar(): FlatScalar | undefined {
    if (text[at] === '"') return string() ?? undefined
    for (const [word, value] of WORDS) {
      if (text.startsWith(word, at)) {
        at += word.length
        return value
      }
    }
    const match = /^-?(0|[1-9][0-9]*)/.exec(text.slice(at, at + MAX_INTEGER_TEXT + 1))
    if (!match || match[0].length > MAX_INTEGER_TEXT) return undefined
    const next = text[at + match[0].length]
    if (next !== undefined && /[0-9.eE]/.test(next)) return undefined
    at += match[0].length
    return Number(match[0])
  }

  function member(): FlatValue | undefined {
    if (text[at] !== '[') return scalar()
    at++
    const list: FlatScalar[] = []
    space()
    if (text[at] === ']') {
      at++
      return list
    }
    for (;;) {
      space()
      const item = scalar()
      if (item === undefined || list.length === MAX_LIST) return undefined
      list.push(item)
      space()
      const next = text[at++]
      if (next === ']') return list
      if (next !== ',') return undefined
    }
  }

  space()
  if (text[at] !== '{') return null
  at++
  const out = bareRecord<FlatValue>()
  space()
  if (text[at] === '}') at++
  else {
    for (;;) {
      space()
      const key = string()
      if (key === null || Object.prototype.hasOwnProperty.call(out, key)) return null
      space()
      if (text[at++] !== ':') return null
      space()
      const value = member()
      if (value === undefined) return null
      setOwn(out, key, value)
      space()
      const next = text[at++]
      if (next === '}') break
      if (next !== ',') return null
    }
  }
  space()
  return at === text.length ? out : null
}

const WORDS: ReadonlyArray<[string, FlatScalar]> = [
  ['true', true],
  ['false', false],
  ['null', null],
]

const ESCAPES: Readonly<Record<string, string>> = Object.assign(Object.create(null), {
  '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t',
})
