import type { InjectionKey } from 'vue'

/**
 * The page's clock in milliseconds (`performance.now`), which the kit's
 * plug-in provides. With it, the long lists of a page share a budget of
 * drawing time per frame; without it, each list draws at most a fixed number
 * of new rows a frame.
 */
export const ROW_WINDOW_CLOCK: InjectionKey<() => number> = Symbol('YRowWindowClock')
