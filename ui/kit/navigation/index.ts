export { default as YSidebar } from './YSidebar.vue'
export type { YSidebarItem, YSidebarProps, YSidebarSection } from './YSidebar.vue'
