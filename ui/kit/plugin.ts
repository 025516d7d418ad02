import type { Component, Plugin } from 'vue'
import * as components from './components'

export interface UiKitOptions {
  /** Register every kit component globally under its own name. Any value
   *  other than `false` registers them. */
  components?: boolean
}

/** The kit as a Vue plug-in. */
export function createUiKit(options: UiKitOptions = {}): Plugin {
  return {
    install(app) {
      if (options.components === false) return
      for (const [name, component] of Object.entries(components) as [string, Component][]) {
        app.component(name, component)
      }
    },
  }
}
