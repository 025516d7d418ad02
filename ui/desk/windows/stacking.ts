// How a machine's window stacks. The screen's windows layer is a stacking
// context of its own below the dock, the notices and the page's corner close
// control, so no window the machine sends, not even one in full screen, can
// cover them whatever its z. The z is only held to what CSS can express, so
// windows raised again and again keep their order.
export const DESK_WINDOW_Z_MAX = 2_147_483_647

/** The z-index of a window at stacking position z. */
export function windowZ(z: number): number {
  if (!Number.isFinite(z)) return 0
  return Math.min(Math.max(Math.round(z), 0), DESK_WINDOW_Z_MAX)
}
