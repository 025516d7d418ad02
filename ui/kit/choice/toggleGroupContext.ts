import type { Ref } from 'vue'
import { createKitContext } from '../shared/context'

/** An item as its group knows it: its value and whether it can be chosen now. */
export interface YToggleGroupEntry {
  value: string
  disabled: () => boolean
}

export interface YToggleGroupContext {
  orientation: Ref<'horizontal' | 'vertical'>
  disabled: Ref<boolean>
  roving: Ref<boolean>
  /** The value of the one item in the tab order under roving focus, or null. */
  tabStop: Ref<string | null>
  isOn: (value: string) => boolean
  press: (value: string) => void
  focused: (value: string) => void
  /** Moves focus for an arrow, Home or End key; true when the key was one of them. */
  move: (from: HTMLElement, event: KeyboardEvent) => boolean
  /** Adds an item; the returned function takes it out again. */
  register: (entry: YToggleGroupEntry) => () => void
}

export const toggleGroupContext = createKitContext<YToggleGroupContext>('YToggleGroup')
