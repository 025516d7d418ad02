// What every page shares: the stores, the kit without global components, the
// kit's style sheet and then the application's.
import { createApp, type Component } from 'vue'
import { createPinia } from 'pinia'
import { createUiKit } from '@/kit/plugin'
import type { YStyleSettings } from '@/kit/config'
import '@/kit/styles/index.css'
import '@/styles/app.css'

/** The look of every window; the root of each page wraps its content in a
 *  `YConfigProvider` with these settings. */
export const PAGE_KIT_SETTINGS = {
  scheme: 'phosphor',
  shape: 'chamfer',
  density: 'compact',
} as const satisfies YStyleSettings

export function createPageApp(root: Component) {
  return createApp(root).use(createPinia()).use(createUiKit({ components: false }))
}
