import type { Ref } from 'vue'
import { createKitContext } from '../shared/context'

export interface YRadioGroupContext {
  disabled: Ref<boolean>
}

export const radioGroupContext = createKitContext<YRadioGroupContext>('YRadioGroup')
