// Enrolment and device reset, for the pages that show them.
export { default as EnrollPanel } from './EnrollPanel.vue'
export { default as DeviceResetPanel } from './DeviceResetPanel.vue'
export { useEnrollmentStore, normalizeHub, normalizeCode } from './enrollment'
export type { EnrollState, EnrollError, EnrollResult } from './enrollment'
export { useDeenrollStore } from './deenroll'
export type { DeenrollState, DeenrollResult } from './deenroll'
