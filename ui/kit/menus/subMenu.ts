import { createKitContext } from '../shared/context'

export interface YDropdownMenuSubContext {
  close: () => void
}

export const dropdownMenuSubContext = createKitContext<YDropdownMenuSubContext>('YDropdownMenuSub')

/**
 * Escape inside a submenu closes that submenu only and puts focus back on
 * the row that opened it; the menus around it stay open (the primitive
 * would close the whole menu).
 */
export function closeSubmenuOnEscape(event: KeyboardEvent, close: () => void): void {
  if (event.key !== 'Escape') return
  event.preventDefault()
  event.stopPropagation()
  const content = event.currentTarget as HTMLElement | null
  const triggerId = content?.getAttribute('aria-labelledby')
  const trigger = triggerId ? document.getElementById(triggerId) : null
  close()
  trigger?.focus()
}
