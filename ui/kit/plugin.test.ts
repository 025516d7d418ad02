import { describe, expect, it } from 'vitest'
import { createApp } from 'vue'
import { createUiKit } from './plugin'
import * as components from './components'

describe('createUiKit', () => {
  it.each([
    [{}, true],
    [{ components: true }, true],
    [{ components: false }, false],
  ])('with %j registers the components globally: %s', (options, registered) => {
    const app = createApp({ render: () => null }).use(createUiKit(options))
    for (const [name, component] of Object.entries(components)) {
      expect(app.component(name)).toBe(registered ? component : undefined)
    }
  })
})
