import { describe, expect, it } from 'vitest'
import { encodeBase64, encodeUtf8 } from './bytes'
import { readFlatJson } from './flatJson'
import { parseDeskMessage, readI32, readU32 } from './messages'

const parse = (text: string) => parseDeskMessage(encodeUtf8(text))
const b64 = (text: string) => encodeBase64(encodeUtf8(text))
const bytesB64 = (n: number) => encodeBase64(new Uint8Array(n))
const refusal = (text: string) => {
  const result = parse(text)
  return result.ok ? 'taken' : `${result.word} ${result.detail}`
}

describe('desk message fields', () => {
  it.each([
    ['0', 0],
    ['4294967295', 4294967295],
    ['4294967296', null],
    ['07', null],
    ['', null],
    ['12345678901', null],
    ['+1', null],
  ])('u32 %j reads as %s', (text, value) => {
    expect(readU32(text)).toBe(value)
  })

  it.each([
    ['-2147483648', -2147483648],
    ['2147483647', 2147483647],
    ['2147483648', null],
    ['-0', null],
    ['--1', null],
  ])('i32 %j reads as %s', (text, value) => {
    expect(readI32(text)).toBe(value)
  })
})

describe('parseDeskMessage', () => {
  it.each([
    ['caps?;v=2', { t: 'caps?', v: 2 }],
    ['desk;on;v=3', { t: 'desk', op: 'on', v: 3 }],
    ['desk;off', { t: 'desk', op: 'off' }],
    [`desk;refused;${b64('No desk here.')}`, { t: 'desk', op: 'refused', text: 'No desk here.' }],
    [`win;7;open;tty;80;24;${b64('Shell')}`, { t: 'win', id: 7, op: 'open', kind: 'tty', w: 80, h: 24, title: 'Shell' }],
    ['win;7;geom;-4096;5;100;80;3', { t: 'win', id: 7, op: 'geom', x: -4096, y: 5, w: 100, h: 80, z: 3 }],
    ['win;7;state;max', { t: 'win', id: 7, op: 'state', state: 'max' }],
    ['win;0;focus', { t: 'win', id: 0, op: 'focus' }],
    ['win;4294967295;closing;1', { t: 'win', id: 4294967295, op: 'closing', on: true }],
    ['win;2;fb;2;1;AYAA', { t: 'win', id: 2, op: 'fb', w: 2, h: 1, picture: 'AYAA' }],
    [`win;3;notify;${b64('Saved')}`, { t: 'win', id: 3, op: 'notify', text: 'Saved' }],
    ['fb;2;1;AYAA', { t: 'fb', w: 2, h: 1, picture: 'AYAA' }],
    ['fbclose', { t: 'fbclose' }],
    ['uiclose', { t: 'uiclose' }],
    ['app;anything', { t: 'app' }],
  ])('takes %j', (text, value) => {
    expect(parse(text)).toEqual({ ok: true, value })
  })

  it('takes binary fields as bytes and a UI envelope with its version', () => {
    expect(parse(`win;1;tty;${b64('ls\r')}`)).toEqual({ ok: true, value: { t: 'win', id: 1, op: 'tty', data: encodeUtf8('ls\r') } })
    const envelope = encodeBase64(Uint8Array.of(2, 123, 125))
    expect(parse(`ui;${envelope}`)).toEqual({ ok: true, value: { t: 'ui', envelope: { version: 2, body: Uint8Array.of(123, 125) } } })
  })

  it.each([
    ['win;7;geom;-0;5;100;80;3', 'malformed x'],
    ['win;7;geom;1;5;100;80;-3', 'malformed z'],
    ['win;07;focus', 'malformed window id'],
    ['win;4294967296;focus', 'malformed window id'],
    ['win;7', 'malformed win'],
    ['win;7;focus;extra', 'malformed field count'],
    ['win;7;spin', 'unknown win spin'],
    ['win;7;state;huge', 'malformed state'],
    ['win;7;closing;2', 'malformed closing'],
    [`win;7;open;gl;1;1;${b64('x')}`, 'malformed window kind'],
    [`win;7;open;fb;1;x;${b64('x')}`, 'malformed height'],
    ['desk;on;v=0', 'malformed version'],
    ['desk;on;3', 'malformed version'],
    ['desk', 'malformed desk'],
    ['desk;dance', 'unknown desk dance'],
    ['hello;1', 'unknown hello'],
    ['caps?;v=1;x', 'malformed field count'],
    ['fbclose;', 'malformed field count'],
    [`win;1;title;${b64('a'.repeat(129))}`, 'too-large title'],
    [`win;1;title;${b64('a\tb')}`, 'malformed title'],
    [`win;1;title;${b64('a\u0085b')}`, 'malformed title'],
    [`win;1;title;${encodeBase64(Uint8Array.of(0xff))}`, 'malformed title: utf-8'],
    ['win;1;title;QR==', 'bad-base64 title'],
    [`win;1;tty;${bytesB64(16_385)}`, 'too-large terminal bytes'],
    [`win;1;tty;${'A'.repeat(21_848)}`, 'too-large terminal bytes'],
    [`desk;apps;${bytesB64(65_537)}`, 'too-large launcher'],
    ['win;1;fb;2;1;AY-A', 'bad-base64 picture'],
    ['win;1;fb;2;1;', 'bad-base64 picture'],
    [`fb;2;1;${'A'.repeat(1_700_001)}`, 'too-large picture'],
    ['ui;', 'malformed ui envelope'],
    [`ui;${encodeBase64(Uint8Array.of(5))}`, 'malformed ui version'],
  ])('refuses %j as %s', (text, expected) => {
    expect(refusal(text)).toBe(expected)
  })

  it.each([
    ['a control byte', Uint8Array.of(0x77, 0x69, 0x6e, 0x09), 'malformed control byte'],
    ['DEL', Uint8Array.of(0x7f), 'malformed control byte'],
    ['invalid UTF-8', Uint8Array.of(0xc3, 0x28), 'malformed utf-8'],
  ])('refuses a body with %s', (_, body, expected) => {
    const result = parseDeskMessage(body)
    expect(result.ok ? 'taken' : `${result.word} ${result.detail}`).toBe(expected)
  })

  describe('app-window bodies', () => {
    const app = (json: string) => parse(`win;4;app;${b64(json)}`)
    it('reads the fit, pairs and permissions', () => {
      expect(app('{"fit":"smooth","min":[320,200],"aspect":null,"paste":true,"copy":null}')).toEqual({
        ok: true,
        value: { t: 'win', id: 4, op: 'app', app: { fit: 'smooth', min: [320, 200], paste: true } },
      })
    })
    it.each([
      ['{"fit":1}', 'malformed string'],
      ['{"fit":"stretch"}', 'malformed fit'],
      ['{"fit":"scale","min":[0,10]}', 'malformed pair'],
      ['{"fit":"scale","max":[10]}', 'malformed pair'],
      ['{"fit":"scale","aspect":[10001,1]}', 'malformed pair'],
      ['{"fit":"scale","close":"yes"}', 'malformed boolean'],
      ['{"fit":"scale"', 'malformed json body'],
      ['{"fit":"scale","fit":"exact"}', 'malformed json body'],
    ])('refuses %s as %s', (json, expected) => {
      const result = app(json)
      expect(result.ok ? 'taken' : `${result.word} ${result.detail}`).toBe(expected)
    })
  })

  describe('copy bodies', () => {
    const copy = (json: string) => parse(`win;4;copy;${b64(json)}`)
    it('reads the text and an optional nonce', () => {
      expect(copy('{"text":"hi","nonce":"0a1b2c3d"}')).toMatchObject({ ok: true, value: { text: 'hi', nonce: '0a1b2c3d' } })
      expect(copy('{"text":"hi"}')).toMatchObject({ ok: true, value: { text: 'hi', nonce: null } })
    })
    it.each([
      ['{"text":"hi","nonce":"0A1B2C3D"}', 'malformed nonce'],
      ['{"text":"hi","nonce":"abc"}', 'malformed nonce'],
      ['{"nonce":"0a1b2c3d"}', 'malformed string'],
      [`{"text":"${'é'.repeat(131_073)}"}`, 'too-large copy'],
    ])('refuses %s as %s', (json, expected) => {
      const result = copy(json)
      expect(result.ok ? 'taken' : `${result.word} ${result.detail}`).toBe(expected)
    })
  })
})

describe('readFlatJson', () => {
  it('reads scalars and short lists into an object without a prototype', () => {
    const value = readFlatJson(' { "a" : "x\\u00e9" , "b":-12, "c":[1,"y",null,true], "__proto__": false } ')
    expect(value).toEqual({ a: 'xé', b: -12, c: [1, 'y', null, true], ['__proto__']: false })
    expect(Object.getPrototypeOf(value)).toBeNull()
  })

  it.each([
    ['{"a":1.5}'],
    ['{"a":1e3}'],
    ['{"a":01}'],
    ['{"a":1234567890123}'],
    ['{"a":{}}'],
    ['{"a":[[1]]}'],
    [`{"a":[${new Array(33).fill(1).join(',')}]}`],
    ['{"a":"\\ud83d\\ude00"}'],
    ['{"a":"tab\there"}'],
    ['{"a":1}x'],
    ['[1]'],
    ['{"a":1,"a":2}'],
    ['{"a":1,}'],
  ])('refuses %s', (text) => {
    expect(readFlatJson(text)).toBeNull()
  })
})
