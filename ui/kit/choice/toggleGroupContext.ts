import type { Ref } from 'vue'
import { createKitContext } from '../shared/context'

export interface YToggleGroupContext {
  orientation: Ref<'horizontal' | 'vertical'>
}

export const toggleGroupContext = createKitContext<YToggleGroupContext>('YToggleGroup')
