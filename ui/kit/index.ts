// The component kit `@vrenk/ui`: components, the plug-in factory, the shared
// scripts, and its one style sheet.
import './styles/index.css'

export * from './components'
export { createUiKit, type UiKitOptions } from './plugin'
export { styleAttributes } from './config'
export type {
  YActionProps,
  YActionTone,
  YActionVariant,
  YButtonGroupProps,
  YButtonProps,
  YIconButtonProps,
  YSize,
} from './buttons'
export type {
  YCheckboxProps,
  YCheckboxValue,
  YRadioGroupProps,
  YRadioItem,
  YRadioProps,
  YSwitchProps,
  YToggleGroupItemProps,
  YToggleGroupProps,
  YToggleGroupValue,
  YToggleProps,
} from './choice'
export type { YChipProps, YChipTone } from './chip'
export type {
  YConfigProviderProps,
  YDensity,
  YDirection,
  YFontSet,
  YScheme,
  YShape,
  YStyleSettings,
  YTextScale,
} from './config'
export {
  PHONE_LAYOUT_QUERY,
  REDUCED_MOTION_QUERY,
  safeLinkTarget,
  usePhoneLayout,
  useReducedMotion,
  type LinkProps,
} from './shared'
// Fields and value inputs.
export { yFieldContextKey } from './fields'
export type {
  YComboboxProps,
  YFieldContext,
  YFieldProps,
  YFileDropProps,
  YFileRejection,
  YFileRejectionReason,
  YInputProps,
  YNumberFieldProps,
  YOption,
  YOptionValue,
  YPinInputProps,
  YSearchInputProps,
  YSelectGroup,
  YSelectProps,
  YSliderProps,
  YTagsInputProps,
  YTextareaProps,
} from './fields'
// Overlays and notifications.
export { TOAST_MAX_VISIBLE, useToast } from './overlays'
export type {
  YAlertDialogProps,
  YDialogProps,
  YDrawerProps,
  YHoverCardProps,
  YInspectorProps,
  YPopoverProps,
  YToastAction,
  YToastEntry,
  YToasterProps,
  YToastOptions,
  YToastProps,
  YToastTone,
  YTooltipProps,
} from './overlays'
// Menus, shortcuts and the command palette.
export { splitShortcut, useCommandPalette } from './menus'
export type {
  SplitShortcutOptions,
  YCommand,
  YCommandPaletteProps,
  YContextMenuProps,
  YDropdownMenuProps,
  YKbdProps,
  YMenuActionItem,
  YMenuCheckboxItem,
  YMenuItem,
  YMenuLabel,
  YMenuParts,
  YMenuRadioGroup,
  YMenuRadioOption,
  YMenuSeparator,
  YMenuSub,
} from './menus'
