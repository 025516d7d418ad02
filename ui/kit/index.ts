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
export type {
  YAvatarProps,
  YBadgeProps,
  YBadgeTone,
  YEmptyStateProps,
  YFillTone,
  YGaugeProps,
  YGaugeThreshold,
  YImageProps,
  YKeyValueItem,
  YKeyValueProps,
  YListDensity,
  YListItemProps,
  YListLines,
  YListProps,
  YMeterProps,
  YProgressProps,
  YSignalBarsProps,
  YSkeletonProps,
  YSparklineProps,
  YStatProps,
  YStatusLightProps,
  YStatusTone,
  YTimelineItemProps,
  YTreeItem,
  YTreeProps,
} from './display'
export type {
  YCardProps,
  YColProps,
  YDividerProps,
  YFrameProps,
  YGridProps,
  YPadding,
  YPanelProps,
  YScrollAreaProps,
  YSplitterHandleProps,
  YSplitterPanelProps,
  YSplitterProps,
  YSurfaceVariant,
} from './layout'
export type { YAccordionItem, YAccordionProps, YCollapsibleProps, YExpandTransitionProps } from './disclosure'
export type {
  YBreadcrumb,
  YBreadcrumbsProps,
  YPaginationProps,
  YRailBarProps,
  YRailSegment,
  YSidebarItem,
  YSidebarProps,
  YSidebarSection,
  YStep,
  YStepperProps,
  YTabItem,
  YTabsProps,
  YToolbarButtonProps,
  YToolbarProps,
  YToolbarToggleGroupProps,
  YToolbarToggleItemProps,
} from './navigation'
// Data table, conversation, logs and code
export {
  Y_DATA_TABLE_ALL_ITEMS,
  type YDataTableAlign,
  type YDataTableColumn,
  type YDataTableKey,
  type YDataTablePageSizeOption,
  type YDataTableProps,
  type YDataTableRow,
  type YDataTableRowKey,
  type YDataTableSort,
  type YDataTableSortDirection,
} from './table'
export type {
  YCodeEditorProps,
  YCodeProps,
  YComposerApproval,
  YComposerProps,
  YDiffProps,
  YHandoffCardProps,
  YHandoffHit,
  YHandoffState,
  YLogFeedProps,
  YLogLevel,
  YLogLine,
  YLogStampMode,
  YMessageProps,
  YMessageRole,
  YMessageState,
  YPromptProps,
  YThreadItemKey,
  YThreadItemTime,
  YThreadKey,
  YThreadProps,
} from './conversation'
export { terminalLinkTarget, type OscHandler, type YTerminalProps } from './terminal'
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
// Desktop shell, guided tour, effects
export type {
  SizeStep,
  SpringboardEntry,
  YAppShellProps,
  YAppSwitcherApp,
  YAppSwitcherProps,
  YAppTileProps,
  YDockBarProps,
  YDockProps,
  YHomeWidgetProps,
  YHomeWidgetState,
  YHomeWidgetTone,
  YSpringboardProps,
  YWidgetRowProps,
} from './desktop'
export { GLYPHS, GLYPH_NAMES, Y_BOOT_SEQUENCE_KEY } from './effects'
export type {
  GlyphName,
  GlyphShape,
  YBootSequenceContext,
  YBootSequenceProps,
  YGlitchTextProps,
  YGlyphProps,
  YMarkProps,
  YNeonSignProps,
  YReticleProps,
  YScanlinesProps,
  YTypedTextProps,
  YVeilProps,
} from './effects'
export { TOUR_STORAGE_PREFIX, resolveTourAnchor, tourStorageKey, useTour } from './tour'
export type {
  TourAlign,
  TourAnchor,
  TourConfig,
  TourController,
  TourOutcome,
  TourSide,
  TourStartOptions,
  TourStep,
  YTourProps,
} from './tour'
