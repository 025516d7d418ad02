import { describe, expect, it } from 'vitest'
import { deflateRawSync } from 'node:zlib'
import { encodeBase64, encodeUtf8 } from '../bytes'
import { readDeskJson } from '../json'
import { openUiEnvelope, readUiEnvelope } from './envelope'
import { readUiDocument, readUiPatch } from './read'
import { applyUiPatch } from './patch'
import { imageSourceProblem, validateUiDocument } from './validate'
import { UiRuleError, type UiDocument } from './types'

const envelope = (version: number, body: Uint8Array) => {
  const bytes = new Uint8Array(body.length + 1)
  bytes[0] = version
  bytes.set(body, 1)
  return bytes
}
const json = (value: unknown) => encodeUtf8(JSON.stringify(value))
const doc = (over: Record<string, unknown> = {}) => ({
  v: 1, rev: 4, root: { k: 'col', id: 'root', c: [{ k: 'button', id: 'ok', p: { text: 'OK' } }, { k: 'text', id: 't', p: { text: 'hi' } }] },
  ...over,
})
const readDoc = (value: unknown) => readUiDocument(value as never)
function failure(run: () => unknown) {
  try {
    run()
  } catch (error) {
    if (error instanceof UiRuleError) return [error.rule, error.reason]
    throw error
  }
  return null
}
const validated = (value: unknown) => {
  const result = validateUiDocument(readDoc(value))
  return result.ok ? 'ok' : [result.rule, result.reason]
}

describe('envelopes', () => {
  it.each([
    ['empty', new Uint8Array(0), 'empty'],
    ['an unknown version', envelope(5, json(doc())), 'an unknown version'],
    ['a byte-order mark', envelope(1, Uint8Array.of(0xef, 0xbb, 0xbf, ...json(doc()))), 'a byte-order mark'],
    ['a plain body over the limit', envelope(2, new Uint8Array(262_145).fill(32)), 'a body over 256 KiB'],
    ['a bomb', envelope(3, deflateRawSync(new Uint8Array(262_145).fill(32))), 'a body that does not inflate within 256 KiB'],
    ['broken deflate', envelope(4, Uint8Array.of(0xff, 0xff, 0xff)), 'a body that does not inflate within 256 KiB'],
    ['bad UTF-8', envelope(1, Uint8Array.of(0x22, 0xc3, 0x22)), 'a body that is not UTF-8'],
  ])('refuses %s', (_name, bytes, reason) => {
    expect(openUiEnvelope(bytes)).toEqual({ ok: false, rule: 'envelope', reason })
  })

  it('reads plain and deflated documents and patches', () => {
    const patch = { v: 1, base: 4, rev: 5, ops: [{ o: 'title', t: 'x' }] }
    const plain = readUiEnvelope(envelope(1, json(doc())))
    const deflated = readUiEnvelope(envelope(3, deflateRawSync(json(doc()))))
    expect(plain).toEqual(deflated)
    expect(plain.ok && plain.value.kind).toBe('doc')
    const p = readUiEnvelope(envelope(4, deflateRawSync(json(patch))))
    expect(p.ok && p.value.kind === 'patch' && p.value.patch.ops).toEqual([{ o: 'title', t: 'x' }])
  })

  it('reports JSON and document faults with their rules', () => {
    expect(readUiEnvelope(envelope(1, encodeUtf8('{"v":1,"v":1}')))).toEqual({ ok: false, rule: 'json', reason: 'a key written twice at 7' })
    expect(readUiEnvelope(envelope(2, json(doc())))).toMatchObject({ ok: false, rule: 'patch', reason: 'a patch has no member root' })
  })
})

describe('reading documents', () => {
  it.each([
    ['not an object', [], ['doc', 'a document is an object']],
    ['unknown members, first in sorted order', doc({ zz: 1, aa: 1 }), ['doc', 'a document has no member aa']],
    ['v 2', doc({ v: 2 }), ['doc', 'v is 1']],
    ['a negative rev', doc({ rev: -1 }), ['doc', 'rev is a u32']],
    ['a fractional ack', doc({ ack: 1.5 }), ['doc', 'ack is a u32']],
    ['a title number', doc({ title: 3 }), ['doc', 'title is a string']],
    ['keys not a list', doc({ keys: {} }), ['doc', 'keys is an array']],
    ['a shortcut with three members', doc({ keys: [{ keys: 'a', node: 'ok', x: 1 }] }), ['doc', 'a shortcut is {keys, node}']],
    ['a shortcut node number', doc({ keys: [{ keys: 'a', node: 1 }] }), ['doc', "a shortcut's node"]],
    ['no root', { v: 1, rev: 1 }, ['doc', 'a document needs a root']],
    ['a node with member x', doc({ root: { k: 'col', id: 'a', x: 1 } }), ['node', 'a node has no member x']],
    ['a node without id', doc({ root: { k: 'col' } }), ['node', 'a node needs an id']],
    ['props a list', doc({ root: { k: 'col', id: 'a', p: [] } }), ['node', 'props are an object']],
  ])('refuses %s', (_name, value, expected) => {
    expect(failure(() => readDoc(value))).toEqual(expected)
  })

  it('refuses nodes 32 levels below the root and drops null properties', () => {
    let deep: Record<string, unknown> = { k: 'col', id: 'n32' }
    for (let i = 31; i >= 0; i--) deep = { k: 'col', id: `n${i}`, c: [deep] }
    expect(failure(() => readDoc(doc({ root: deep })))).toEqual(['bounds', 'nested past 32 levels'])
    const read = readDoc(doc({ root: { k: 'text', id: 'a', p: { text: 'x', hidden: null } } }))
    expect(Object.keys(read.root.p)).toEqual(['text'])
  })
})

const PNG = Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10, 0, 0)
const WEBP = encodeUtf8('RIFF\0\0\0\0WEBPVP8 ')
const dataUrl = (type: string, bytes: Uint8Array) => `data:image/${type};base64,${encodeBase64(bytes)}`

describe('validating documents', () => {
  const withNode = (node: Record<string, unknown>) => doc({ root: { k: 'col', id: 'root', c: [node] } })
  it.each([
    ['a valid document', doc(), 'ok'],
    ['a duplicate id', doc({ root: { k: 'col', id: 'a', c: [{ k: 'text', id: 'a' }] } }), ['id', 'a is used twice']],
    ['a bad kind', withNode({ k: 'Col', id: 'x' }), ['node', 'a kind is 1-32 of a-z, 0-9 and -']],
    ['an unknown kind', withNode({ k: 'fancy-box', id: 'x' }), 'ok'],
    ['a kind named like an object member', withNode({ k: 'constructor', id: 'x', p: { name: 'n', length: 1 } }), 'ok'],
    ['a bad id', withNode({ k: 'col', id: 'a b' }), ['id', 'an id is 1-64 of A-Z a-z 0-9 _ . : -']],
    ['a control character in the title', doc({ title: 'a\u0085b' }), ['doc', 'a title is at most 128 characters, none of them control']],
    ['a focus on nothing', doc({ focus: 'nope' }), ['missing', 'focus names no node']],
    ['a shortcut on nothing', doc({ keys: [{ keys: 'Ctrl+K', node: 'nope' }] }), ['missing', 'a shortcut names no node']],
    ['an empty shortcut', doc({ keys: [{ keys: '', node: 'ok' }] }), ['doc', "a shortcut's keys are 1-32 bytes"]],
    ['a button without words', withNode({ k: 'button', id: 'b' }), ['a11y', 'button b says neither text nor label']],
    ['a button with a blank text', withNode({ k: 'button', id: 'b', p: { text: '  ' } }), ['a11y', 'button b says neither text nor label']],
    ['a button with a label only', withNode({ k: 'button', id: 'b', p: { label: 'Go' } }), 'ok'],
    ['a wrong type', withNode({ k: 'grid', id: 'g', p: { cols: 13 } }), ['prop', 'grid.cols is not what it should be']],
    ['a common prop of the wrong type', withNode({ k: 'text', id: 'g', p: { hidden: 'yes' } }), ['prop', 'text.hidden is not what it should be']],
    ['too many log lines', withNode({ k: 'log', id: 'l', p: { lines: Array(501).fill('x') } }), ['bounds', 'log.lines has too many entries']],
    ['a long string', withNode({ k: 'text', id: 't2', p: { text: 'x'.repeat(16_385) } }), ['bounds', 'a string over 16 KiB']],
    ['a long field value', withNode({ k: 'field', id: 'f', p: { label: 'F', value: 'x'.repeat(32_768) } }), 'ok'],
    ['a long prop name', withNode({ k: 'text', id: 't2', p: { ['n'.repeat(65)]: 1 } }), ['prop', 'a prop name over 64 bytes']],
    ['a bad tree entry', withNode({ k: 'tree', id: 'tr', p: { nodes: [{ key: 'a' }] } }), ['prop', 'tree.nodes is not what it should be']],
    ['a bad table cell', withNode({ k: 'table', id: 'tb', p: { rows: [{ key: 'r', cells: [true] }] } }), ['prop', 'table.rows is not what it should be']],
    ['an icon without name', withNode({ k: 'icon', id: 'i' }), ['prop', 'icon.name is not what it should be']],
    ['an unknown icon', withNode({ k: 'icon', id: 'i', p: { name: 'rocket' } }), ['prop', 'icon.name is not what it should be']],
    ['an image without alt', withNode({ k: 'image', id: 'im', p: { src: dataUrl('png', PNG) } }), ['a11y', 'image im has no alt']],
    ['an image without src', withNode({ k: 'image', id: 'im', p: { alt: 'A' } }), ['image', 'an image needs a src']],
    ['an SVG image', withNode({ k: 'image', id: 'im', p: { alt: 'A', src: dataUrl('svg+xml', encodeUtf8('<svg/>')) } }), ['image', 'an image is png, jpeg or webp']],
    ['a PNG image', withNode({ k: 'image', id: 'im', p: { alt: 'A', src: dataUrl('png', PNG) } }), 'ok'],
  ])('%s', (_name, value, expected) => {
    expect(validated(value)).toEqual(expected)
  })

  it('refuses documents of too many nodes and props nested too deeply', () => {
    const many = Array.from({ length: 4_096 }, (_, i) => ({ k: 'text', id: `t${i}` }))
    expect(validated(doc({ root: { k: 'col', id: 'root', c: many } }))).toEqual(['bounds', 'more than 4096 nodes'])
    let nested: unknown = 1
    for (let i = 0; i < 32; i++) nested = [nested]
    expect(validated(doc({ root: { k: 'col', id: 'root', p: { data: nested } } }))).toEqual(['bounds', 'a prop nested past 32 levels'])
  })

  it.each([
    ['https://example.com/a.png', 'src is a data: URL'],
    ['data:image/png,abc', 'src is base64'],
    [`data:image/png;base64,${'A'.repeat(87_388)}`, 'an image over 64 KiB'],
    [`data:image/png;base64,${'A'.repeat(87_384)}`, 'an image over 64 KiB'],
    ['data:image/png;base64,QR==', 'src is base64'],
    [dataUrl('gif', PNG), 'an image is png, jpeg or webp'],
    [dataUrl('jpeg', PNG), "the image's bytes are not what its src says"],
    [dataUrl('webp', WEBP.subarray(0, 11)), "the image's bytes are not what its src says"],
    [dataUrl('webp', WEBP), null],
    [dataUrl('jpeg', Uint8Array.of(255, 216, 255, 224)), null],
  ])('image source %#', (src, reason) => {
    expect(imageSourceProblem(src)).toBe(reason)
  })
})

describe('patches', () => {
  const current = (): UiDocument => readDoc(doc({ keys: [{ keys: 'Ctrl+K', node: 'ok' }], focus: 't' }))
  const patch = (ops: unknown[], over: Record<string, unknown> = {}) => readUiPatch({ v: 1, base: 4, rev: 5, ops, ...over } as never)
  const apply = (ops: unknown[], over: Record<string, unknown> = {}) => applyUiPatch(current(), patch(ops, over))
  const childIds = (result: ReturnType<typeof apply>) => (result.ok ? result.value.root.c.map((n) => n.id) : result)

  it.each([
    ['another revision', [], { base: 3 }, ['base', 'the patch is for another revision']],
    ['a rev that does not grow', [], { rev: 4 }, ['base', "a patch's rev grows"]],
    ['a missing node', [{ o: 'remove', id: 'zz' }], {}, ['missing', 'no node zz']],
    ['an id used twice', [{ o: 'insert', parent: 'root', at: 0, n: { k: 'text', id: 't' } }], {}, ['id', 't is used twice']],
    ['removing the root', [{ o: 'remove', id: 'root' }], {}, ['patch', 'the root cannot be removed']],
    ['moving the root', [{ o: 'move', id: 'root', parent: 'ok', at: 0 }], {}, ['patch', 'the root cannot move']],
    ['removing a node a shortcut needs', [{ o: 'remove', id: 'ok' }], {}, ['missing', 'a shortcut names no node']],
    ['a set that breaks a rule', [{ o: 'set', id: 'ok', p: { text: null } }], {}, ['a11y', 'button ok says neither text nor label']],
  ])('fails on %s', (_name, ops, over, expected) => {
    const result = apply(ops, over)
    expect(result.ok ? 'ok' : [result.rule, result.reason]).toEqual(expected)
  })

  it('refuses a move into the node itself or its subtree', () => {
    const ops = [
      { o: 'insert', parent: 'root', at: 9, n: { k: 'col', id: 'box', c: [{ k: 'col', id: 'inner' }] } },
      { o: 'move', id: 'box', parent: 'inner', at: 0 },
    ]
    expect(apply(ops)).toMatchObject({ ok: false, rule: 'patch', reason: 'a node cannot move into itself' })
  })

  it('inserts past the end at the end, and moves within the parent', () => {
    expect(childIds(apply([{ o: 'insert', parent: 'root', at: 99, n: { k: 'text', id: 'z' } }]))).toEqual(['ok', 't', 'z'])
    expect(childIds(apply([{ o: 'move', id: 't', parent: 'root', at: 0 }]))).toEqual(['t', 'ok'])
  })

  it('replaces a node in place, and the root as a whole', () => {
    expect(childIds(apply([{ o: 'replace', id: 't', n: { k: 'text', id: 't', p: { text: 'new' } } }]))).toEqual(['ok', 't'])
    const root = apply([
      { o: 'replace', id: 'root', n: { k: 'row', id: 'r2', c: [{ k: 'button', id: 'ok', p: { label: 'Go' } }] } },
    ])
    expect(root.ok && [root.value.root.id, root.value.focus]).toEqual(['r2', undefined])
  })

  it('merges set properties, removing those set to null, and sets title and focus', () => {
    const before = current()
    const hidden = applyUiPatch(before, patch([{ o: 'set', id: 't', p: { hidden: true, style: 'mono' } }]))
    expect(hidden.ok).toBe(true)
    if (!hidden.ok) return
    const shown = applyUiPatch(hidden.value, readUiPatch({ v: 1, base: 5, rev: 6, ack: 3, ops: [
      { o: 'set', id: 't', p: { hidden: null } }, { o: 'title', t: 'Files' }, { o: 'focus', id: 'ok' },
    ] } as never))
    expect(shown.ok && shown.value).toMatchObject({ rev: 6, ack: 3, title: 'Files', focus: 'ok' })
    expect(shown.ok && { ...shown.value.root.c[1].p }).toEqual({ text: 'hi', style: 'mono' })
    // The document in hand is never changed.
    expect({ ...before.root.c[1].p }).toEqual({ text: 'hi' })
  })

  it('keeps a __proto__ member as plain data and never reaches a prototype', () => {
    const value = readDeskJson('{"v":1,"base":4,"rev":5,"ops":[{"o":"set","id":"t","p":{"__proto__":{"polluted":true}}}]}')
    const result = applyUiPatch(current(), readUiPatch(value))
    expect(result.ok).toBe(true)
    const props = result.ok ? result.value.root.c[1].p : {}
    expect(Object.getPrototypeOf(props)).toBeNull()
    expect(Object.keys(props)).toEqual(['text', '__proto__'])
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })

  it.each([
    ['not an object', 1, ['patch', 'a patch is an object']],
    ['an unknown member', { v: 1, base: 1, rev: 2, ops: [], x: 1 }, ['patch', 'a patch has no member x']],
    ['ops missing', { v: 1, base: 1, rev: 2 }, ['patch', 'ops is an array']],
    ['too many ops', { v: 1, base: 1, rev: 2, ops: Array(8_193).fill({ o: 'title', t: '' }) }, ['bounds', 'a patch of too many ops']],
    ['an op without o', { v: 1, base: 1, rev: 2, ops: [{}] }, ['patch', 'an op names itself in o']],
    ['an unknown op', { v: 1, base: 1, rev: 2, ops: [{ o: 'swap' }] }, ['patch', 'no op swap']],
    ['wrong members', { v: 1, base: 1, rev: 2, ops: [{ o: 'move', id: 'a', at: 0 }] }, ['patch', 'move takes o, id, parent, at']],
    ['a number id', { v: 1, base: 1, rev: 2, ops: [{ o: 'remove', id: 1 }] }, ['patch', "an op's field"]],
    ['a bad at', { v: 1, base: 1, rev: 2, ops: [{ o: 'move', id: 'a', parent: 'b', at: -1 }] }, ['patch', 'at is a u32']],
    ['a set without an object', { v: 1, base: 1, rev: 2, ops: [{ o: 'set', id: 'a', p: [] }] }, ['patch', "set's p is an object"]],
    ['a bad node', { v: 1, base: 1, rev: 2, ops: [{ o: 'insert', parent: 'a', at: 0, n: { id: 'x' } }] }, ['node', 'a node needs a kind']],
  ])('reading refuses %s', (_name, value, expected) => {
    expect(failure(() => readUiPatch(value as never))).toEqual(expected)
  })
})
