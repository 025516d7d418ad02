import type { ComputedRef } from 'vue'
import { createKitContext } from '../shared/context'

export type YListDensity = 'default' | 'compact' | 'comfortable'
export type YListLines = false | 'two' | 'three'

/** What a list hands its items; an item's own density and lines win. */
export interface YListContext {
  nav: ComputedRef<boolean>
  density: ComputedRef<YListDensity>
  lines: ComputedRef<YListLines>
  disabled: ComputedRef<boolean>
}

export const listContext = createKitContext<YListContext>('YList')
