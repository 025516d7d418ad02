import { ref, watch } from 'vue'

/**
 * A menu's own open state: it starts from `open` (closed when not given),
 * follows every later change of `open`, and stores and reports each change
 * the primitive makes.
 */
export function useMenuOpen(props: { open?: boolean }, report: (open: boolean) => void) {
  const isOpen = ref(props.open ?? false)
  watch(
    () => props.open,
    (open) => {
      if (open !== undefined) isOpen.value = open
    },
  )
  function onOpenChange(open: boolean) {
    isOpen.value = open
    report(open)
  }
  return { isOpen, onOpenChange }
}
