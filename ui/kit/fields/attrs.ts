import { computed, useAttrs } from 'vue'

/**
 * Splits a control's fall-through attributes: class and style stay on the
 * visible box, everything else (placeholder, autocomplete, listeners) goes
 * to the inner element.
 */
export function useInnerAttrs() {
  const attrs = useAttrs()
  const outer = computed(() => ({ class: attrs.class, style: attrs.style }))
  const inner = computed(() => {
    const { class: _class, style: _style, ...rest } = attrs
    return rest
  })
  return { outer, inner }
}
