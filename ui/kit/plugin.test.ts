import { describe, expect, it } from 'vitest'
import { createApp, inject, type Component } from 'vue'
import { createUiKit, KIT_COMPONENT_NAMES } from './plugin'
import * as components from './components'
import { ROW_WINDOW_CLOCK } from './display'

type AsyncWrapper = Component & { __asyncLoader?: () => Promise<Component> }

describe('createUiKit', () => {
  it('names every component of the kit, and nothing else', () => {
    expect([...KIT_COMPONENT_NAMES].sort()).toEqual(Object.keys(components).sort())
  })

  it.each([[{}], [{ components: true }]])('with %j registers each component globally under its name', async (options) => {
    const app = createApp({ render: () => null }).use(createUiKit(options))
    for (const [name, component] of Object.entries(components)) {
      const registered = app.component(name) as AsyncWrapper | undefined
      expect(registered?.__asyncLoader, name).toBeTypeOf('function')
      await expect(registered!.__asyncLoader!()).resolves.toBe(component)
    }
  })

  it('with components false registers nothing', () => {
    const app = createApp({ render: () => null }).use(createUiKit({ components: false }))
    for (const name of Object.keys(components)) expect(app.component(name)).toBeUndefined()
  })

  it('gives long lists the page clock, so they draw within a frame budget', () => {
    const app = createApp({ render: () => null }).use(createUiKit({ components: false }))
    const clock = app.runWithContext(() => inject(ROW_WINDOW_CLOCK, null))
    expect(clock).toBeTypeOf('function')
    const before = performance.now()
    expect(clock!()).toBeGreaterThanOrEqual(before)
  })
})
