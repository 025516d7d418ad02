// The page-side state of one machine's desktop and what the user does on it.
export * from './types'
export { createDeskSession } from './session'
export { windowTitles, baseTitle, rewriteNotice } from './titles'
