import { computed, type ComputedRef, type Ref } from 'vue'
import { createKitContext } from '../shared/context'
import { useInstanceId } from '../shared/instanceId'

/** What `YField` hands to the text control inside it; every member is reactive. */
export interface YFieldContext {
  /** The id the control must carry: `y-field-<n>`. */
  inputId: Readonly<Ref<string>>
  /** The id of the field's message while one is shown. */
  describedBy: Readonly<Ref<string | undefined>>
  invalid: Readonly<Ref<boolean>>
  required: Readonly<Ref<boolean>>
  disabled: Readonly<Ref<boolean>>
}

export const fieldContext = createKitContext<YFieldContext>('YField')
export const yFieldContextKey = fieldContext.key

/** The props every text control shares with its field. */
export interface YTextControlProps {
  id?: string
  invalid?: boolean
  required?: boolean
  disabled?: boolean
}

export const TEXT_CONTROL_DEFAULTS = {
  id: undefined,
  invalid: false,
  required: false,
  disabled: false,
} as const

export interface TextControlState {
  invalid: ComputedRef<boolean>
  disabled: ComputedRef<boolean>
  /** What the inner input or text area carries: id, state and description. */
  attributes: ComputedRef<Record<string, string | boolean | undefined>>
}

/**
 * A text control's id and state: inside a field the field's id wins over
 * the control's own, and the control is invalid, required or disabled when
 * either of them says so.
 */
export function useTextControl(props: YTextControlProps, prefix: string): TextControlState {
  const field = fieldContext.injectOptional()
  const own = useInstanceId(prefix, () => props.id)
  const invalid = computed(() => Boolean(props.invalid || field?.invalid.value))
  const required = computed(() => Boolean(props.required || field?.required.value))
  const disabled = computed(() => Boolean(props.disabled || field?.disabled.value))
  const attributes = computed(() => ({
    id: field?.inputId.value ?? own.value,
    disabled: disabled.value,
    required: required.value,
    'aria-invalid': invalid.value ? 'true' : undefined,
    'aria-required': required.value ? 'true' : undefined,
    'aria-describedby': field?.describedBy.value,
  }))
  return { invalid, disabled, attributes }
}
