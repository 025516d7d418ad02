// Reading UI documents, nodes and patches out of strict JSON values.
import { bareRecord } from '@/lib/records'
import { compareCodePoints, setOwn } from '../json'
import {
  fail, hasOwn, isObject, isU32, type UiDocument, type UiNode, type UiOp, type UiPatch, type UiShortcut, type UiValue,
} from './types'

export const MAX_DEPTH = 32
export const MAX_OPS = 8_192

const sortedKeys = (object: object) => Object.keys(object).sort(compareCodePoints)

function onlyMembers(object: object, allowed: readonly string[], reason: (name: string) => string, rule: 'doc' | 'node' | 'patch') {
  for (const key of sortedKeys(object)) if (!allowed.includes(key)) fail(rule, reason(key))
}

const get = (object: Record<string, UiValue>, key: string): UiValue | undefined => (hasOwn(object, key) ? object[key] : undefined)

/** A node at `depth` (the root is at 1); properties set to null are dropped. */
export function readUiNode(value: UiValue | undefined, depth = 1): UiNode {
  if (depth > MAX_DEPTH) fail('bounds', 'nested past 32 levels')
  if (!isObject(value)) return fail('node', 'a node is an object')
  onlyMembers(value, ['c', 'id', 'k', 'p'], (name) => `a node has no member ${name}`, 'node')
  const k = get(value, 'k')
  if (typeof k !== 'string') fail('node', 'a node needs a kind')
  const id = get(value, 'id')
  if (typeof id !== 'string') fail('node', 'a node needs an id')
  const p = bareRecord<UiValue>()
  const props = get(value, 'p')
  if (props !== undefined) {
    if (!isObject(props)) fail('node', 'props are an object')
    for (const key of Object.keys(props as object)) {
      const prop = (props as Record<string, UiValue>)[key]
      if (prop !== null) setOwn(p, key, prop)
    }
  }
  const children = get(value, 'c')
  if (children !== undefined && !Array.isArray(children)) fail('node', 'children are an array')
  const c = ((children as UiValue[] | undefined) ?? []).map((child) => readUiNode(child, depth + 1))
  return { k: k as string, id: id as string, p, c }
}

const DOC_MEMBERS = ['ack', 'focus', 'keys', 'rev', 'root', 'title', 'v']

export function readUiDocument(value: UiValue): UiDocument {
  if (!isObject(value)) return fail('doc', 'a document is an object')
  onlyMembers(value, DOC_MEMBERS, (name) => `a document has no member ${name}`, 'doc')
  if (get(value, 'v') !== 1) fail('doc', 'v is 1')
  const rev = get(value, 'rev')
  if (!isU32(rev)) fail('doc', 'rev is a u32')
  const ack = get(value, 'ack') ?? 0
  if (!isU32(ack)) fail('doc', 'ack is a u32')
  const doc: UiDocument = { v: 1, rev: rev as number, ack: ack as number, keys: [], root: undefined as unknown as UiNode }
  for (const name of ['title', 'focus'] as const) {
    const text = get(value, name)
    if (text === undefined) continue
    if (typeof text !== 'string') fail('doc', `${name} is a string`)
    doc[name] = text as string
  }
  const keys = get(value, 'keys')
  if (keys !== undefined) {
    if (!Array.isArray(keys)) fail('doc', 'keys is an array')
    doc.keys = (keys as UiValue[]).map(readShortcut)
  }
  if (!hasOwn(value, 'root')) fail('doc', 'a document needs a root')
  doc.root = readUiNode(value.root)
  return doc
}

function readShortcut(value: UiValue): UiShortcut {
  if (!isObject(value)) return fail('doc', 'a shortcut is an object')
  const names = Object.keys(value)
  if (names.length !== 2 || !hasOwn(value, 'keys') || !hasOwn(value, 'node')) fail('doc', 'a shortcut is {keys, node}')
  if (typeof value.keys !== 'string') fail('doc', "a shortcut's keys")
  if (typeof value.node !== 'string') fail('doc', "a shortcut's node")
  return { keys: value.keys as string, node: value.node as string }
}

const OP_MEMBERS: Record<UiOp['o'], readonly string[]> = {
  set: ['o', 'id', 'p'],
  replace: ['o', 'id', 'n'],
  insert: ['o', 'parent', 'at', 'n'],
  remove: ['o', 'id'],
  move: ['o', 'id', 'parent', 'at'],
  title: ['o', 't'],
  focus: ['o', 'id'],
}
const TEXT_MEMBERS = new Set(['id', 'parent', 't'])

export function readUiPatch(value: UiValue): UiPatch {
  if (!isObject(value)) return fail('patch', 'a patch is an object')
  onlyMembers(value, ['ack', 'base', 'ops', 'rev', 'v'], (name) => `a patch has no member ${name}`, 'patch')
  if (get(value, 'v') !== 1) fail('patch', 'v is 1')
  const base = get(value, 'base')
  if (!isU32(base)) fail('patch', 'base is a u32')
  const rev = get(value, 'rev')
  if (!isU32(rev)) fail('patch', 'rev is a u32')
  const ack = get(value, 'ack') ?? 0
  if (!isU32(ack)) fail('patch', 'ack is a u32')
  const ops = get(value, 'ops')
  if (!Array.isArray(ops)) return fail('patch', 'ops is an array')
  if (ops.length > MAX_OPS) fail('bounds', 'a patch of too many ops')
  return { v: 1, base: base as number, rev: rev as number, ack: ack as number, ops: ops.map(readOp) }
}

function readOp(value: UiValue): UiOp {
  if (!isObject(value)) return fail('patch', 'an op is an object')
  const o = get(value, 'o')
  if (typeof o !== 'string') return fail('patch', 'an op names itself in o')
  if (!hasOwn(OP_MEMBERS, o)) return fail('patch', `no op ${o}`)
  const members = OP_MEMBERS[o as UiOp['o']]
  const names = Object.keys(value)
  if (names.length !== members.length || !members.every((m) => hasOwn(value, m))) fail('patch', `${o} takes ${members.join(', ')}`)
  const op: Record<string, unknown> = { o }
  for (const member of members) {
    const field = value[member]
    if (TEXT_MEMBERS.has(member)) {
      if (typeof field !== 'string') fail('patch', "an op's field")
      op[member] = field
    } else if (member === 'at') {
      if (!isU32(field)) fail('patch', 'at is a u32')
      op.at = field
    } else if (member === 'p') {
      if (!isObject(field)) fail('patch', "set's p is an object")
      const p = bareRecord<UiValue>()
      for (const key of Object.keys(field as object)) setOwn(p, key, (field as Record<string, UiValue>)[key])
      op.p = p
    } else if (member === 'n') {
      op.n = readUiNode(field)
    }
  }
  return op as UiOp
}
