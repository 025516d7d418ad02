import { describe, expect, it } from 'vitest'
import { decodeBase64Strict, encodeBase64, encodeUtf8 } from './bytes'
import { checkPngIcon, readDeskSettings, readLauncher, readWindowTree } from './documents'
import { createDeskFramer } from './framer'
import { buildCaps, capsText, newScreenId, writeDeskMessage, type DeskOut, type ScreenFacts } from './outgoing'

/** The message bodies inside framed bytes, each with its payload decoded. */
function bodies(framed: Uint8Array): string[] {
  return createDeskFramer()
    .push(framed)
    .map((item) => {
      if (item.kind !== 'seq') throw new Error('text outside a message')
      const fields = new TextDecoder().decode(item.body).split(';')
      if (fields.length === 4) fields[3] = new TextDecoder().decode(decodeBase64Strict(fields[3])!)
      return fields.join(';')
    })
}

describe('outgoing desk messages', () => {
  it.each<[DeskOut, string]>([
    [{ kind: 'resize', win: 3, w: 80, h: 24 }, 'in;3;resize;{"w":80,"h":24}'],
    [{ kind: 'move', win: 3, x: -5, y: 6, w: 7, h: 8 }, 'in;3;move;{"x":-5,"y":6,"w":7,"h":8}'],
    [{ kind: 'state', win: 3, state: 'min' }, 'in;3;state;{"s":"min"}'],
    [{ kind: 'focus', win: 3 }, 'in;3;focus'],
    [{ kind: 'close', win: 0 }, 'in;0;close'],
    [{ kind: 'end', win: 9 }, 'in;9;end'],
    [{ kind: 'launch', name: 'files' }, 'in;0;launch;{"name":"files"}'],
    [{ kind: 'shell' }, 'in;0;shell;{}'],
    [{ kind: 'shell', cwd: '/home/"me"' }, 'in;0;shell;{"cwd":"/home/\\"me\\""}'],
    [{ kind: 'sync' }, 'in;0;sync;{}'],
    [{ kind: 'desktop' }, 'in;0;desktop;{}'],
    [{ kind: 'paste', win: 2, text: 'a\nb', more: true }, 'in;2;paste;{"text":"a\\nb","more":true}'],
    [{ kind: 'paste', win: 2, text: 'é', more: false }, 'in;2;paste;{"text":"é"}'],
    [{ kind: 'copy', win: 2, nonce: '0a1b2c3d' }, 'in;2;copy;{"nonce":"0a1b2c3d"}'],
    [{ kind: 'ui', win: 5, json: '{"e":"click"}' }, 'in;5;ui;{"e":"click"}'],
  ])('writes %o as %s', (message, expected) => {
    expect(bodies(writeDeskMessage(message))).toEqual([expected])
  })

  it('sends keyboard bytes in pieces of at most 16,384 bytes', () => {
    const bytes = Uint8Array.from({ length: 40_000 }, (_, i) => i & 127)
    const items = createDeskFramer().push(writeDeskMessage({ kind: 'key', win: 1, bytes }))
    const pieces = items.map((item) => {
      const fields = new TextDecoder().decode((item as { body: Uint8Array }).body).split(';')
      expect(fields.slice(0, 3)).toEqual(['in', '1', 'key'])
      return decodeBase64Strict(fields[3])!
    })
    expect(pieces.map((p) => p.length)).toEqual([16_384, 16_384, 7_232])
    expect(Buffer.concat(pieces).equals(Buffer.from(bytes))).toBe(true)
  })
})

describe('the capabilities answer', () => {
  const facts: ScreenFacts = {
    level: 3, visible: true, area: { w: 1280, h: 760 }, dpr: 2, cell: { w: 7.8, h: 17 },
    canWriteClipboard: true, readOnly: false, screen: '0a1b2c3d',
  }

  it('lists every field in order for a visible page', () => {
    expect(capsText(buildCaps(facts))).toBe(
      'caps;v=2;desktop=1;fb=1.2.3;ui=2;tty=1;px=1280x760;dpr=2;cell=7.8x17;chrome=2x34;clip=1;close=1;screen=0a1b2c3d;vis=1',
    )
  })

  it('leaves out the sizes of an invisible page', () => {
    expect(capsText(buildCaps({ ...facts, visible: false }))).toBe('caps;v=2;desktop=1;fb=1.2.3;ui=2;tty=1;clip=1;close=1;screen=0a1b2c3d;vis=0')
  })

  it('holds odd facts within their ranges', () => {
    const caps = buildCaps({
      ...facts, level: 2, readOnly: true, area: { w: 99_999.4, h: 0.2 }, dpr: 12.123456, cell: { w: 0.5, h: 7.123456 },
      chrome: { w: NaN, h: 4000 },
    })
    expect(caps).toMatchObject({ ui: 1, clip: 0, close: 0, px: '32768x1', dpr: '8', cell: '1x7.1235', chrome: '0x1024' })
    expect(buildCaps({ ...facts, dpr: -1, area: null, cell: null }).dpr).toBe('1')
  })

  it('draws a screen id of eight lower-case hexadecimal digits', () => {
    expect(newScreenId()).toMatch(/^[0-9a-f]{8}$/)
  })
})

const doc = (value: unknown) => encodeUtf8(JSON.stringify(value))
const PNG = 'data:image/png;base64,' + encodeBase64(Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10, 0, 0))

describe('the launcher', () => {
  it('keeps valid groups and items, cut to their lengths', () => {
    const launcher = readLauncher(
      doc({
        schema: 1,
        groups: [
          {
            name: 'g'.repeat(70),
            items: [
              { name: 'files', title: ' ', summary: 's'.repeat(300), kind: 'app', icon: PNG },
              { name: 'bad name' },
              { name: 'term', title: 'T'.repeat(130), icon: 'data:image/gif;base64,R0lG' },
              'not an item',
            ],
          },
          { name: 'no items' },
        ],
      }),
    )
    expect(launcher).toEqual({
      schema: 1,
      groups: [
        {
          name: 'g'.repeat(64),
          items: [
            { name: 'files', title: 'files', summary: 's'.repeat(280), kind: 'app', icon: PNG },
            { name: 'term', title: 'T'.repeat(128) },
          ],
        },
      ],
    })
  })

  it.each([
    ['another schema', doc({ schema: 2, groups: [] })],
    ['no group list', doc({ schema: 1 })],
    ['deep nesting', encodeUtf8('{"schema":1,"groups":' + '['.repeat(5000) + ']'.repeat(5000) + '}')],
    ['invalid UTF-8', Uint8Array.of(0x7b, 0xff, 0x7d)],
  ])('refuses %s', (_, bytes) => {
    expect(readLauncher(bytes)).toBeNull()
  })

  it.each([
    ['a PNG data URL', PNG, true],
    ['too short', 'data:image/png;base64,' + encodeBase64(Uint8Array.of(137, 80, 78, 71)), false],
    ['without the signature', 'data:image/png;base64,' + encodeBase64(new Uint8Array(10)), false],
    ['too large', 'data:image/png;base64,' + encodeBase64(new Uint8Array(16_385)), false],
    ['another type', PNG.replace('png', 'svg+xml'), false],
  ])('checks an icon: %s', (_, text, accepted) => {
    expect(checkPngIcon(text)).toBe(accepted ? text : null)
  })
})

describe('the window tree', () => {
  const win = (id: unknown, extra = {}) => ({ id, kind: 'tty', ...extra })

  it('keeps the first 16 windows, skipping repeated ids and bad entries', () => {
    const windows = [win(1), win(1, { kind: 'fb' }), win(-1), win(2, { kind: 'gl' }), null, ...Array.from({ length: 20 }, (_, i) => win(10 + i))]
    const tree = readWindowTree(doc({ schema: 1, windows, focus: 11 }))!
    expect(tree.windows.map((w) => w.id)).toEqual([1, ...Array.from({ length: 15 }, (_, i) => 10 + i)])
    expect(tree.windows[0].kind).toBe('tty')
    expect(tree.focus).toBe(11)
    expect(tree.settings).toBeNull()
  })

  it('rounds and holds numbers, with defaults for missing ones', () => {
    const tree = readWindowTree(
      doc({ schema: 1, focus: 'x', windows: [win(3, { title: 7, x: -99_999, y: 3.6, w: 50, h: 'tall', z: 1e12, state: 'weird', cols: 80.4, app: 'a'.repeat(70) })] }),
    )!
    expect(tree.focus).toBeNull()
    expect(tree.windows[0]).toEqual({
      id: 3, kind: 'tty', title: '', app: 'a'.repeat(64), x: -4096, y: 4, w: 160, h: 400, z: 4_294_967_295, state: 'normal', cols: 80, rows: 0,
    })
  })

  it('refuses a tree nested too deeply instead of throwing', () => {
    expect(readWindowTree(encodeUtf8('{"schema":1,"windows":[' + '{"a":'.repeat(3000) + '1' + '}'.repeat(3000) + ']}'))).toBeNull()
  })

  it.each([
    [null, null],
    [[], null],
    [{}, { autostart: true, wallpaper: 'dusk', dock: 'bottom', restore: true }],
    [{ autostart: false, wallpaper: 'rain', dock: 'left', restore: 'no' }, { autostart: false, wallpaper: 'rain', dock: 'left', restore: true }],
    [{ wallpaper: 'toString', dock: 'right' }, { autostart: true, wallpaper: 'dusk', dock: 'bottom', restore: true }],
  ])('reads the settings %o as %o', (value, expected) => {
    expect(readDeskSettings(value)).toEqual(expected)
  })
})
