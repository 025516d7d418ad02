export { default as YAppSwitcher } from './YAppSwitcher.vue'
export type { YAppSwitcherApp, YAppSwitcherProps } from './YAppSwitcher.vue'
