// UI documents that apps on the machine describe, and the patches and events around them.
export * from './types'
export * from './read'
export * from './validate'
export * from './patch'
export * from './events'
export * from './envelope'
