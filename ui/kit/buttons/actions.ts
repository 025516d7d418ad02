import { computed } from 'vue'
import { useLinkTarget, type LinkProps } from '../shared/link'

export type YActionVariant = 'solid' | 'outline' | 'ghost'
export type YActionTone = 'accent' | 'neutral' | 'danger'
export type YSize = 'sm' | 'md' | 'lg'

/** What `YButton` and `YIconButton` share. */
export interface YActionProps extends LinkProps {
  variant?: YActionVariant
  tone?: YActionTone
  size?: YSize
  disabled?: boolean
  loading?: boolean
  type?: 'button' | 'submit' | 'reset'
}

export const ACTION_DEFAULTS = {
  variant: 'outline',
  tone: 'accent',
  size: 'md',
  disabled: false,
  loading: false,
  type: 'button',
} as const

/**
 * Link target and guarded activation of an action control. A disabled or
 * loading control stays focusable (aria-disabled, never the native
 * attribute); a click on it cancels the default action (no navigation, no
 * form submission) and emits nothing.
 */
export function useActionControl(props: YActionProps, component: string, emitClick: (event: MouseEvent) => void) {
  const guarded = useLinkTarget(props, component)
  const blocked = computed(() => props.disabled || props.loading)
  // A disabled control draws a button even when it has a target.
  const href = computed(() => (props.disabled ? undefined : guarded.value))

  function onClick(event: MouseEvent) {
    if (blocked.value) {
      event.preventDefault()
      return
    }
    emitClick(event)
  }

  const attributes = computed(() => ({
    href: href.value,
    type: href.value === undefined ? props.type : undefined,
    'data-variant': props.variant,
    'data-tone': props.tone,
    'data-size': props.size,
    'data-loading': props.loading ? '' : undefined,
    'data-disabled': props.disabled ? '' : undefined,
    'aria-disabled': blocked.value ? 'true' : undefined,
    'aria-busy': props.loading ? 'true' : undefined,
  }))

  return { tag: computed(() => (href.value === undefined ? 'button' : 'a')), attributes, onClick }
}
