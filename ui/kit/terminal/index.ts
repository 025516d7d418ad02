export { default as YTerminal } from './YTerminal.vue'
export type { OscHandler } from './YTerminal.vue'
