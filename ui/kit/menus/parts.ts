import {
  ContextMenuCheckboxItem,
  ContextMenuItem,
  ContextMenuItemIndicator,
  ContextMenuLabel,
  ContextMenuPortal,
  ContextMenuRadioGroup,
  ContextMenuRadioItem,
  ContextMenuSeparator,
  ContextMenuSub,
  ContextMenuSubContent,
  ContextMenuSubTrigger,
  DropdownMenuCheckboxItem,
  DropdownMenuItem,
  DropdownMenuItemIndicator,
  DropdownMenuLabel,
  DropdownMenuPortal,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
} from 'reka-ui'
import { markRaw } from 'vue'
import type { YMenuParts } from './items'

export const DROPDOWN_PARTS: YMenuParts = markRaw({
  item: DropdownMenuItem,
  checkboxItem: DropdownMenuCheckboxItem,
  itemIndicator: DropdownMenuItemIndicator,
  radioGroup: DropdownMenuRadioGroup,
  radioItem: DropdownMenuRadioItem,
  separator: DropdownMenuSeparator,
  label: DropdownMenuLabel,
  sub: DropdownMenuSub,
  subTrigger: DropdownMenuSubTrigger,
  subContent: DropdownMenuSubContent,
  portal: DropdownMenuPortal,
})

export const CONTEXT_MENU_PARTS: YMenuParts = markRaw({
  item: ContextMenuItem,
  checkboxItem: ContextMenuCheckboxItem,
  itemIndicator: ContextMenuItemIndicator,
  radioGroup: ContextMenuRadioGroup,
  radioItem: ContextMenuRadioItem,
  separator: ContextMenuSeparator,
  label: ContextMenuLabel,
  sub: ContextMenuSub,
  subTrigger: ContextMenuSubTrigger,
  subContent: ContextMenuSubContent,
  portal: ContextMenuPortal,
})
