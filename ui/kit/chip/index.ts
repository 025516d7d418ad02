export { default as YChip } from './YChip.vue'
export type { YChipProps, YChipTone } from './YChip.vue'
