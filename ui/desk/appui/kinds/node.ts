// What every kind's part reads from its node, and how it answers the app.
import { computed } from 'vue'
import type { UiNode, UiValue } from '../../uidoc/types'
import { blurValue, changeValue, isNumber, shownChildren, textOf, useDeskUi } from '../context'

export interface NodeProps {
  node: UiNode
}

// A node that comes back as another kind is a new component, with its own set-up.
export const nodeKey = (node: UiNode) => `${node.k}:${node.id}`

export const listOf = <T>(value: UiValue | undefined): T[] => (Array.isArray(value) ? (value as T[]) : [])

export const numberProp = (value: UiValue | undefined, fallback?: number) => (isNumber(value) ? value : fallback)

export const FILL_TONES: Record<string, 'ok' | 'warn' | 'alert'> = { good: 'ok', warn: 'warn', bad: 'alert' }
export const BADGE_TONES: Record<string, 'ok' | 'warn' | 'alert' | 'accent'> = { good: 'ok', warn: 'warn', bad: 'alert', accent: 'accent' }
export const STATES: Record<string, 'ok' | 'warn' | 'alert'> = { ok: 'ok', warn: 'warn', bad: 'alert' }
export const toneOf = <T>(table: Record<string, T>, value: UiValue | undefined, fallback: T): T =>
  typeof value === 'string' && Object.prototype.hasOwnProperty.call(table, value) ? table[value] : fallback

export function useNode(props: NodeProps) {
  const ui = useDeskUi()
  const p = computed(() => props.node.p)
  const kids = computed(() => shownChildren(props.node))
  const disabled = computed(() => ui.readonly() || p.value.disabled === true)
  const display = computed(() => ui.value(props.node.id, p.value.value))
  const label = computed(() => textOf(p.value.label))
  const caption = computed(() => textOf(p.value.text) || label.value)

  function send(event: string, value: UiValue | undefined) {
    if (!disabled.value) ui.emit(props.node.id, event, value)
  }
  function change(value: unknown) {
    const taken = changeValue(value)
    if (taken !== undefined) send('change', taken)
  }
  function copyFirst(text: UiValue | undefined) {
    if (typeof text === 'string' && text !== '') ui.copy(text)
  }
  // Leaving a field reports its value, unless the focus only moved inside it or into its open list.
  function blur(event: FocusEvent, valueOf: (root: HTMLElement) => unknown = () => display.value) {
    if (!ui.levelTwo() || disabled.value) return
    const root = event.currentTarget as HTMLElement
    const next = event.relatedTarget instanceof Element ? event.relatedTarget : null
    if (next && (root.contains(next) || next.closest('[role="listbox"]'))) return
    if (root.querySelector('[aria-expanded="true"]')) return
    ui.emit(props.node.id, 'blur', blurValue(valueOf(root)))
  }

  return { ui, p, kids, disabled, display, label, caption, send, change, copyFirst, blur }
}
