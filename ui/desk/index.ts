// The desk protocol core: pure code with no DOM, shared by the machine desktop.
export * from './bytes'
export * from './framer'
export * from './json'
export * from './flatJson'
export * from './framebuffer'
export * from './messages'
export * from './outgoing'
export * from './documents'
