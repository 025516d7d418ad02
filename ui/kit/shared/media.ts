import { createSharedComposable, useMediaQuery } from '@vueuse/core'

export const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)'
/** The phone layout: at most 599.98px wide. */
export const PHONE_LAYOUT_QUERY = '(max-width: 599.98px)'

/**
 * One reactive flag for every animating component: true while the user asks
 * for reduced motion, updated on every change of the preference.
 */
export const useReducedMotion = createSharedComposable(() => useMediaQuery(REDUCED_MOTION_QUERY))

/** One reactive flag for scripts that follow the phone layout. */
export const usePhoneLayout = createSharedComposable(() => useMediaQuery(PHONE_LAYOUT_QUERY))
