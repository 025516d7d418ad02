// Applying a patch to a copy of the document: the document in hand is never
// changed, and the result must pass every document rule again.
import { bareRecord } from '@/lib/records'
import { setOwn } from '../json'
import { asResult, fail, type UiDocument, type UiNode, type UiPatch, type UiResult } from './types'
import { validateUiDocument } from './validate'

interface Slot {
  node: UiNode
  parent: Slot | null
}

/** The document's nodes, copied, with parent links and an index by id. */
class UiNodeTree {
  root: Slot
  private byId = new Map<string, Slot>()

  constructor(root: UiNode) {
    this.root = this.adopt(root, null)
  }

  /** Copies a subtree in, failing on an id already in the tree. */
  adopt(node: UiNode, parent: Slot | null): Slot {
    if (this.byId.has(node.id)) fail('id', `${node.id} is used twice`)
    const slot: Slot = { node: { k: node.k, id: node.id, p: node.p, c: [] }, parent }
    this.byId.set(node.id, slot)
    for (const child of node.c) slot.node.c.push(this.adopt(child, slot).node)
    return slot
  }

  forget(node: UiNode) {
    this.byId.delete(node.id)
    for (const child of node.c) this.forget(child)
  }

  find(id: string): Slot {
    return this.byId.get(id) ?? fail('missing', `no node ${id}`)
  }

  has(id: string) {
    return this.byId.has(id)
  }

  detach(slot: Slot) {
    const siblings = slot.parent!.node.c
    siblings.splice(siblings.indexOf(slot.node), 1)
  }

  attach(slot: Slot, parent: Slot, at: number) {
    slot.parent = parent
    parent.node.c.splice(Math.min(at, parent.node.c.length), 0, slot.node)
  }
}

export function applyUiPatch(doc: UiDocument, patch: UiPatch): UiResult<UiDocument> {
  const applied = asResult(() => {
    if (patch.base !== doc.rev) fail('base', 'the patch is for another revision')
    if (patch.rev <= patch.base) fail('base', "a patch's rev grows")
    const tree = new UiNodeTree(doc.root)
    let title = doc.title
    let focus = doc.focus
    for (const op of patch.ops) {
      switch (op.o) {
        case 'set': {
          const slot = tree.find(op.id)
          // Own members only, onto a record without a prototype: "__proto__" stays a plain name.
          const props = bareRecord<UiNode['p'][string]>()
          for (const key of Object.keys(slot.node.p)) setOwn(props, key, slot.node.p[key])
          for (const key of Object.keys(op.p)) {
            if (op.p[key] === null) delete props[key]
            else setOwn(props, key, op.p[key])
          }
          slot.node.p = props
          break
        }
        case 'replace': {
          const slot = tree.find(op.id)
          tree.forget(slot.node)
          if (!slot.parent) {
            tree.root = tree.adopt(op.n, null)
            break
          }
          const siblings = slot.parent.node.c
          const at = siblings.indexOf(slot.node)
          siblings.splice(at, 1)
          tree.attach(tree.adopt(op.n, slot.parent), slot.parent, at)
          break
        }
        case 'insert': {
          const parent = tree.find(op.parent)
          tree.attach(tree.adopt(op.n, parent), parent, op.at)
          break
        }
        case 'remove': {
          const slot = tree.find(op.id)
          if (!slot.parent) fail('patch', 'the root cannot be removed')
          tree.detach(slot)
          tree.forget(slot.node)
          break
        }
        case 'move': {
          const slot = tree.find(op.id)
          const parent = tree.find(op.parent)
          if (!slot.parent) fail('patch', 'the root cannot move')
          for (let up: Slot | null = parent; up; up = up.parent) if (up === slot) fail('patch', 'a node cannot move into itself')
          tree.detach(slot)
          tree.attach(slot, parent, op.at)
          break
        }
        case 'title':
          title = op.t
          break
        case 'focus':
          tree.find(op.id)
          focus = op.id
          break
      }
    }
    const result: UiDocument = { v: 1, rev: patch.rev, ack: patch.ack, keys: doc.keys, root: tree.root.node }
    if (title !== undefined) result.title = title
    if (focus !== undefined && tree.has(focus)) result.focus = focus
    return result
  })
  if (!applied.ok) return applied
  const valid = validateUiDocument(applied.value)
  return valid.ok ? applied : valid
}
