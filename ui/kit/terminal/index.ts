export { default as YTerminal } from './YTerminal.vue'
export type { OscHandler, YTerminalProps } from './YTerminal.vue'
export { terminalLinkTarget } from './links'
