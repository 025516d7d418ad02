// What DeskUi hands every DeskUiNode below it, and the small value rules the
// nodes share.
import { inject, provide, type InjectionKey, type Ref } from 'vue'
import type { DeskSession, DeskWindowRecord } from '../session/types'
import type { UiNode, UiValue } from '../uidoc/types'

export interface DeskUiRoom {
  /** The window's content box. */
  box: HTMLElement
  children: HTMLElement[]
  /** Client height less vertical padding. */
  visible: number
  /** The height the box's children span. */
  content: number
}

export interface DeskUiContext {
  session: DeskSession
  win: () => DeskWindowRecord
  readonly: () => boolean
  emit: (node: string, event: string, value: UiValue | undefined) => void
  value: (node: string, value: UiValue | undefined) => UiValue | undefined
  copy: (text: string) => void
  levelTwo: () => boolean
  /** The element last under the pointer. */
  pointer: Ref<Element | null>
  /** The id of the node whose hint is open. */
  hintOwner: Ref<string | null>
  claimHint: (id: string) => void
  releaseHint: (id: string) => void
  /** Whether the element holding the focus got it by the person's doing. */
  personFocus: () => boolean
  room: () => DeskUiRoom | null
  /** Changes whenever the window's content box, its children or the problem line change size. */
  layout: Ref<number>
}

const KEY: InjectionKey<DeskUiContext> = Symbol('desk-ui')

export function provideDeskUi(context: DeskUiContext): void {
  provide(KEY, context)
}

export function useDeskUi(): DeskUiContext {
  const context = inject(KEY, null)
  if (!context) throw new Error('DeskUiNode is drawn only inside DeskUi')
  return context
}

/** A property as text: a text as it is, a number as its text, anything else empty. */
export function textOf(value: UiValue | undefined): string {
  if (typeof value === 'string') return value
  if (typeof value === 'number') return String(value)
  return ''
}

export const isNumber = (value: UiValue | undefined): value is number => typeof value === 'number' && Number.isFinite(value)

/** The visible children, in order. */
export const shownChildren = (node: UiNode): UiNode[] => node.c.filter((child) => child.p.hidden !== true)

/** The value a change event carries, or undefined when it is not sent. */
export function changeValue(value: unknown): UiValue | undefined {
  if (typeof value === 'string' || typeof value === 'boolean') return value
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined
  if (Array.isArray(value) && typeof value[0] === 'number' && Number.isFinite(value[0])) return value[0]
  return undefined
}

/** A blur's value: text or a finite number, else null. */
export function blurValue(value: unknown): UiValue {
  if (typeof value === 'string') return value
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

/** A spacing step 1 … 6 as the kit's spacing, 0 as none. */
export function spacing(step: UiValue | undefined): string | undefined {
  if (typeof step !== 'number' || !Number.isInteger(step) || step < 0 || step > 6) return undefined
  return step === 0 ? '0px' : `var(--y-sp-${step})`
}

export function flexAlign(align: UiValue | undefined): string | undefined {
  if (align === 'start') return 'flex-start'
  if (align === 'end') return 'flex-end'
  if (align === 'center' || align === 'stretch') return align
  return undefined
}

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value))

/** At most the first 256 code points of a non-blank hint. */
export function hintText(value: UiValue | undefined): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null
  const points = [...value]
  return points.length > 256 ? points.slice(0, 256).join('') : value
}

/** Focus events a hint already described the target for: the innermost hint wins. */
export const describedEvents = new WeakSet<Event>()

/** Cuts a text to at most `limit` code points. */
export function cutText(text: string, limit: number | undefined): string {
  if (limit === undefined) return text
  const points = [...text]
  return points.length > limit ? points.slice(0, limit).join('') : text
}
