import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, type Component } from 'vue'
import { installTokenSheet, token } from '@/kit/styles/testing'
import { useViewTests } from '@/views/testing'
import { createPageApp } from './page'
import IndexApp from './index/App.vue'
import ApprovalApp from '@/views/approval/ApprovalApp.vue'
import DesktopApp from './desktop/App.vue'

// The windows listen and ask the shell while their first page loads.
const view = useViewTests()
let removeSheet: () => void
beforeEach(() => {
  removeSheet = installTokenSheet()
})
afterEach(() => {
  removeSheet()
})

describe.each([
  ['index', IndexApp],
  ['approval', ApprovalApp],
  ['desktop', DesktopApp],
] as [string, Component][])('the %s page', (_, App) => {
  it('wraps its root in the phosphor, chamfer, compact provider', async () => {
    const wrapper = view.mount(App)
    // The first page is its own chunk.
    await vi.dynamicImportSettled()
    await nextTick()
    const root = wrapper.get('.y-app').element as HTMLElement
    expect(root.parentElement!.hasAttribute('data-v-app')).toBe(true)
    expect(root.querySelector('.wyx-page')).not.toBeNull()
    expect(root.dataset).toMatchObject({ yTheme: 'phosphor', yShape: 'chamfer', yDensity: 'compact' })
    expect(token(root, '--y-accent')).toBe('#4dfa9e')
    expect(token(root, '--y-r')).toBe('2px')
    expect(token(root, '--y-control-h')).toBe('28px')
    wrapper.unmount()
  })
})

describe('createPageApp', () => {
  it('installs the kit without registering its components globally', () => {
    const app = createPageApp({ render: () => null })
    expect(app.component('YConfigProvider')).toBeUndefined()
    expect(app.component('YButton')).toBeUndefined()
  })
})
