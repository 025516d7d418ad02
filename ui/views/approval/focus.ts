import { nextTick, onMounted, type Ref } from 'vue'

/** Something a template ref can hold: an element, or a component whose root is one. */
export type Focusable = HTMLElement | { $el: unknown } | null

export function focusTarget(target: Focusable | undefined): void {
  const element = target instanceof HTMLElement ? target : (target?.$el as HTMLElement | undefined)
  element?.focus?.()
}

/**
 * Puts keyboard focus on a card's refusing button once it is drawn, so that
 * the key that answers first can only say no.
 */
export function useRefusalFocus(button: Ref<Focusable | undefined>): void {
  onMounted(async () => {
    await nextTick()
    focusTarget(button.value)
  })
}
