// What every page shares: the stores and the kit without global components.
// The style sheets come with the look (`@/styles/page`), which the hidden
// approval page leaves until it first draws.
import { createApp, type Component } from 'vue'
import { createPinia } from 'pinia'
import { createUiKit } from '@/kit/plugin'
import { holdRendersWhileHidden } from './renderHold'

export function createPageApp(root: Component) {
  return createApp(root).use(createPinia()).use(createUiKit({ components: false })).use(holdRendersWhileHidden)
}
