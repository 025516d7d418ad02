export { default as YDropdownMenu } from './YDropdownMenu.vue'
export { default as YDropdownMenuItem } from './YDropdownMenuItem.vue'
export { default as YDropdownMenuCheckboxItem } from './YDropdownMenuCheckboxItem.vue'
export { default as YDropdownMenuRadioGroup } from './YDropdownMenuRadioGroup.vue'
export { default as YDropdownMenuRadioItem } from './YDropdownMenuRadioItem.vue'
export { default as YDropdownMenuSeparator } from './YDropdownMenuSeparator.vue'
export { default as YDropdownMenuLabel } from './YDropdownMenuLabel.vue'
export { default as YDropdownMenuSub } from './YDropdownMenuSub.vue'
export { default as YDropdownMenuSubTrigger } from './YDropdownMenuSubTrigger.vue'
export { default as YDropdownMenuSubContent } from './YDropdownMenuSubContent.vue'
export { default as YContextMenu } from './YContextMenu.vue'
export { default as YMenuItems } from './YMenuItems.vue'
export { default as YCommandPalette } from './YCommandPalette.vue'
export { default as YKbd } from './YKbd.vue'
export { splitShortcut, type SplitShortcutOptions } from './shortcut'
export { useCommandPalette, type YCommand } from './commandPalette'
export type {
  YMenuActionItem,
  YMenuCheckboxItem,
  YMenuItem,
  YMenuLabel,
  YMenuParts,
  YMenuRadioGroup,
  YMenuRadioOption,
  YMenuSeparator,
  YMenuSub,
} from './items'
export type { YDropdownMenuProps } from './YDropdownMenu.vue'
export type { YContextMenuProps } from './YContextMenu.vue'
export type { YCommandPaletteProps } from './YCommandPalette.vue'
export type { YKbdProps } from './YKbd.vue'
