// The shapes of UI documents and patches, and the one error their readers throw.
import type { DeskJson } from '../json'

export type UiValue = DeskJson
export type UiProps = Record<string, UiValue>

export interface UiNode {
  k: string
  id: string
  /** Own members only, on an object without a prototype. */
  p: UiProps
  c: UiNode[]
}

export interface UiShortcut {
  keys: string
  node: string
}

export interface UiDocument {
  v: 1
  rev: number
  ack: number
  title?: string
  focus?: string
  keys: UiShortcut[]
  root: UiNode
}

export type UiOp =
  | { o: 'set'; id: string; p: Record<string, UiValue> }
  | { o: 'replace'; id: string; n: UiNode }
  | { o: 'insert'; parent: string; at: number; n: UiNode }
  | { o: 'remove'; id: string }
  | { o: 'move'; id: string; parent: string; at: number }
  | { o: 'title'; t: string }
  | { o: 'focus'; id: string }

export interface UiPatch {
  v: 1
  base: number
  rev: number
  ack: number
  ops: UiOp[]
}

export type UiRule = 'envelope' | 'json' | 'doc' | 'node' | 'bounds' | 'id' | 'missing' | 'prop' | 'a11y' | 'image' | 'patch' | 'base'

export type UiResult<T> = { ok: true; value: T } | { ok: false; rule: UiRule; reason: string }

export class UiRuleError extends Error {
  constructor(
    readonly rule: UiRule,
    readonly reason: string,
  ) {
    super(`${rule}: ${reason}`)
    this.name = 'UiRuleError'
  }
}

export const fail = (rule: UiRule, reason: string): never => {
  throw new UiRuleError(rule, reason)
}

export const U32_MAX = 4_294_967_295
export const isU32 = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= U32_MAX

export const isObject = (value: unknown): value is Record<string, UiValue> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

export const hasOwn = (object: object, key: string) => Object.prototype.hasOwnProperty.call(object, key)

/** Runs a reader that throws `UiRuleError` and gives its outcome as a result. */
export function asResult<T>(run: () => T): UiResult<T> {
  try {
    return { ok: true, value: run() }
  } catch (error) {
    if (error instanceof UiRuleError) return { ok: false, rule: error.rule, reason: error.reason }
    throw error
  }
}
