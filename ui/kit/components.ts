// Every component of the kit, by its own name (what `createUiKit` registers).
export { YConfigProvider } from './config'
export { YButton, YButtonGroup, YIconButton } from './buttons'
export { YCheckbox, YRadio, YRadioGroup, YSwitch, YToggle, YToggleGroup, YToggleGroupItem } from './choice'
export { YChip } from './chip'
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
