// The machine desktop on the page: the desk screen and the machine window's view.
export { default as DeskScreen } from './DeskScreen.vue'
export { default as DeskDock } from './DeskDock.vue'
export { default as DeskLauncher } from './DeskLauncher.vue'
export { default as MachineDesktopView } from './MachineDesktopView.vue'
export { DESK_SESSION_FACTORY, type DeskSessionFactory } from './sessionFactory'
