// Every window's look: the kit's style sheet and then the application's, and
// the settings of the provider each page's root wraps its content in. A page
// has its styles with the first part it draws.
import '@/kit/styles/index.css'
import '@/styles/app.css'
import type { YStyleSettings } from '@/kit/config'

/** The look of every window; the root of each page wraps its content in a
 *  `YConfigProvider` with these settings. */
export const PAGE_KIT_SETTINGS = {
  scheme: 'phosphor',
  shape: 'chamfer',
  density: 'compact',
} as const satisfies YStyleSettings
