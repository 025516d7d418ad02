import { defineAsyncComponent, type Component, type Plugin } from 'vue'
import { ROW_WINDOW_CLOCK } from './display/frameClock'

export interface UiKitOptions {
  /** Register every kit component globally under its own name. Any value
   *  other than `false` registers them. */
  components?: boolean
}

/** The names of every kit component (kept equal to ./components by its test). */
export const KIT_COMPONENT_NAMES = [
  'YConfigProvider', 'YButton', 'YButtonGroup', 'YIconButton', 'YCheckbox', 'YRadio', 'YRadioGroup',
  'YSwitch', 'YToggle', 'YToggleGroup', 'YToggleGroupItem', 'YChip', 'YAvatar', 'YBadge', 'YEmptyState',
  'YGauge', 'YImage', 'YKeyValue', 'YList', 'YListItem', 'YMeter', 'YProgress', 'YSignalBars', 'YSkeleton',
  'YSparkline', 'YStat', 'YStatusLight', 'YTimeline', 'YTimelineItem', 'YTree', 'YCard', 'YCol', 'YDivider',
  'YFrame', 'YGrid', 'YPanel', 'YScrollArea', 'YSpacer', 'YSplitter', 'YSplitterHandle', 'YSplitterPanel',
  'YAccordion', 'YCollapsible', 'YExpandTransition', 'YBreadcrumbs', 'YPagination', 'YRailBar', 'YSidebar',
  'YStepper', 'YTabs', 'YToolbar', 'YToolbarButton', 'YToolbarSeparator', 'YToolbarToggleGroup',
  'YToolbarToggleItem', 'YDataTable', 'YCode', 'YCodeEditor', 'YComposer', 'YDiff', 'YHandoffCard',
  'YLogFeed', 'YMessage', 'YPrompt', 'YThread', 'YTerminal', 'YCombobox', 'YField', 'YFileDrop', 'YInput', 'YNumberField',
  'YPinInput', 'YSearchInput', 'YSelect', 'YSlider', 'YTagsInput', 'YTextarea', 'YAlertDialog', 'YDialog',
  'YDrawer', 'YHoverCard', 'YInspector', 'YPopover', 'YToast', 'YToaster', 'YTooltip', 'YCommandPalette',
  'YContextMenu', 'YDropdownMenu', 'YDropdownMenuCheckboxItem', 'YDropdownMenuItem', 'YDropdownMenuLabel',
  'YDropdownMenuRadioGroup', 'YDropdownMenuRadioItem', 'YDropdownMenuSeparator', 'YDropdownMenuSub',
  'YDropdownMenuSubContent', 'YDropdownMenuSubTrigger', 'YKbd', 'YMenuItems', 'YAppShell', 'YAppSwitcher',
  'YAppTile', 'YDock', 'YDockBar', 'YDockBarDivider', 'YHomeWidget', 'YSpringboard', 'YWidgetRow',
  'YBootItem', 'YBootSequence', 'YGlitchText', 'YGlyph', 'YMark', 'YNeonSign', 'YReticle', 'YScanlines',
  'YTypedText', 'YVeil', 'YTour',
] as const

/**
 * The kit as a Vue plug-in. Registering globally loads the components on first
 * use, in a chunk of their own: a page that imports what it uses, and installs
 * the kit with `components: false`, never carries the whole kit.
 */
export function createUiKit(options: UiKitOptions = {}): Plugin {
  return {
    install(app) {
      // Long lists draw their rows within a frame budget read from the page's clock.
      app.provide(ROW_WINDOW_CLOCK, () => performance.now())
      if (options.components === false) return
      let all: Promise<Record<string, Component>> | undefined
      const load = () => (all ??= import('./components') as Promise<Record<string, Component>>)
      for (const name of KIT_COMPONENT_NAMES) {
        app.component(name, defineAsyncComponent(() => load().then((kit) => kit[name] as Component)))
      }
    },
  }
}
