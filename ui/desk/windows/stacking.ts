// How high a machine's window may stack. The page's own controls (the corner
// close control, the kit's sticky bars, menus and dialogs from --y-z-sticky
// 1100 up) sit above this, so no window the machine sends, not even one in full
// screen, can cover them.
export const DESK_WINDOW_Z_MAX = 1000

/** The z-index of a window at stacking position z. */
export function windowZ(z: number): number {
  if (!Number.isFinite(z)) return 0
  return Math.min(Math.max(Math.round(z), 0), DESK_WINDOW_Z_MAX)
}
