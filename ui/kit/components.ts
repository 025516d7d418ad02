// Every component of the kit, by its own name (what `createUiKit` registers).
export { YConfigProvider } from './config'
export { YButton, YButtonGroup, YIconButton } from './buttons'
export { YCheckbox, YRadio, YRadioGroup, YSwitch, YToggle, YToggleGroup, YToggleGroupItem } from './choice'
export { YChip } from './chip'
export {
  YAvatar,
  YBadge,
  YEmptyState,
  YGauge,
  YImage,
  YKeyValue,
  YList,
  YListItem,
  YMeter,
  YProgress,
  YSignalBars,
  YSkeleton,
  YSparkline,
  YStat,
  YStatusLight,
  YTimeline,
  YTimelineItem,
  YTree,
} from './display'
export {
  YCard,
  YCol,
  YDivider,
  YFrame,
  YGrid,
  YPanel,
  YScrollArea,
  YSpacer,
  YSplitter,
  YSplitterHandle,
  YSplitterPanel,
} from './layout'
export { YAccordion, YCollapsible, YExpandTransition } from './disclosure'
export {
  YBreadcrumbs,
  YPagination,
  YRailBar,
  YSidebar,
  YStepper,
  YTabs,
  YToolbar,
  YToolbarButton,
  YToolbarSeparator,
  YToolbarToggleGroup,
  YToolbarToggleItem,
} from './navigation'
// Data table, conversation, logs and code
export { YDataTable } from './table'
export {
  YCode,
  YCodeEditor,
  YComposer,
  YDiff,
  YHandoffCard,
  YLogFeed,
  YMessage,
  YPrompt,
  YThread,
} from './conversation'
export { YTerminal } from './terminal'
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
// Desktop shell, guided tour, effects
export {
  YAppShell,
  YAppSwitcher,
  YAppTile,
  YDock,
  YDockBar,
  YDockBarDivider,
  YHomeWidget,
  YSpringboard,
  YWidgetRow,
} from './desktop'
export {
  YBootItem,
  YBootSequence,
  YGlitchText,
  YGlyph,
  YMark,
  YNeonSign,
  YReticle,
  YScanlines,
  YTypedText,
  YVeil,
} from './effects'
export { YTour } from './tour'
