// The options of a radio or a select, and which one is chosen.
import { computed, type ComputedRef } from 'vue'
import { isObject, type UiNode, type UiValue } from '../../uidoc/types'
import { textOf } from '../context'
import { listOf } from './node'

export function useChoices(p: ComputedRef<UiNode['p']>, display: ComputedRef<UiValue | undefined>) {
  const options = computed(() =>
    listOf<UiValue>(p.value.options)
      .filter(isObject)
      .map((option) => ({ value: textOf(option.value), label: textOf(option.text) || textOf(option.value) })),
  )
  const selectedOption = computed(() => (typeof display.value === 'string' ? display.value : undefined))
  return { options, selectedOption }
}
