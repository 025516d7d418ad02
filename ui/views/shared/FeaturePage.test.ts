import { describe, expect, it } from 'vitest'
import { usePageStrip } from './usePageStrip'
import FeaturePage from './FeaturePage.vue'
import { useViewTests } from '@/views/testing'

const t = useViewTests()
const { strip } = usePageStrip()

describe("FeaturePage's strip line", () => {
  it('survives the page it replaced being unmounted after it, and is cleared by its own page', () => {
    // A page change mounts the arriving page before the leaving one goes.
    const leaving = t.mount(FeaturePage, { props: { page: 'plugins', strip: '3 of 4 enabled' } })
    expect(strip.value).toBe('3 of 4 enabled')
    const arriving = t.mount(FeaturePage, { props: { page: 'permissions', strip: '1 allowed · 0 ask · 2 denied' } })
    leaving.unmount()
    expect(strip.value).toBe('1 allowed · 0 ask · 2 denied')

    arriving.unmount()
    expect(strip.value).toBe('')
  })

  it('is cleared by a page that wrote it even when another page once wrote after it and left', async () => {
    const first = t.mount(FeaturePage, { props: { page: 'activity', strip: '2 requests today · 1 denied' } })
    const second = t.mount(FeaturePage, { props: { page: 'machines', strip: 'No machines here' } })
    second.unmount()
    // The first page writes again as its data changes, and owns the line again.
    await first.setProps({ strip: '3 requests today · 1 denied' })
    expect(strip.value).toBe('3 requests today · 1 denied')
    first.unmount()
    expect(strip.value).toBe('')
  })
})
