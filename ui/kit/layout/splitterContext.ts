import type { ComputedRef } from 'vue'
import { createKitContext } from '../shared/context'

/** What a splitter tells its handles: stacked on the phone layout, they rest. */
export interface YSplitterContext {
  stacked: ComputedRef<boolean>
}

export const splitterContext = createKitContext<YSplitterContext>('YSplitter')
