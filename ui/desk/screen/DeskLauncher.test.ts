import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { YConfigProvider } from '@/kit/config'
import { h } from 'vue'
import DeskLauncher from './DeskLauncher.vue'

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('the launcher', () => {
  it.each([
    ['no launcher yet', null],
    ['only empty groups', { schema: 1 as const, groups: [{ name: 'Tools', items: [] }] }],
  ])('with %s says there is nothing to open', async (_, launcher) => {
    wrapper = mount(() => h(YConfigProvider, null, () => h(DeskLauncher, { open: true, launcher })), { attachTo: document.body })
    await flushPromises()
    const dialog = document.querySelector('[role="dialog"]')!
    expect(dialog.textContent).toContain('Apps')
    expect(dialog.textContent).toContain('Open an app on this machine.')
    expect(dialog.textContent).toContain('Nothing to open yet')
    expect(dialog.textContent).toContain('Apps you install on this machine show up here.')
    expect(dialog.querySelector('.desk-launcher')).toBeNull()
  })
})
