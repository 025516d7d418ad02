// Every component of the kit, by its own name (what `createUiKit` registers).
export { YConfigProvider } from './config'
export { YButton, YButtonGroup, YIconButton } from './buttons'
export { YCheckbox, YRadio, YRadioGroup, YSwitch, YToggle, YToggleGroup, YToggleGroupItem } from './choice'
export { YChip } from './chip'
export {
  YCombobox,
  YField,
  YFileDrop,
  YInput,
  YNumberField,
  YPinInput,
  YSearchInput,
  YSelect,
  YSlider,
  YTagsInput,
  YTextarea,
} from './fields'
export {
  YAlertDialog,
  YDialog,
  YDrawer,
  YHoverCard,
  YInspector,
  YPopover,
  YToast,
  YToaster,
  YTooltip,
} from './overlays'
export {
  YCommandPalette,
  YContextMenu,
  YDropdownMenu,
  YDropdownMenuCheckboxItem,
  YDropdownMenuItem,
  YDropdownMenuLabel,
  YDropdownMenuRadioGroup,
  YDropdownMenuRadioItem,
  YDropdownMenuSeparator,
  YDropdownMenuSub,
  YDropdownMenuSubContent,
  YDropdownMenuSubTrigger,
  YKbd,
  YMenuItems,
} from './menus'
