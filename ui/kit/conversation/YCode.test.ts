import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import YCode from './YCode.vue'
import YCodeEditor from './YCodeEditor.vue'
import YDiff from './YDiff.vue'
import { createModuleLoader, loadEditorModule } from './editorLoader'

describe('YCode', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
  })

  function stubClipboard(clipboard: unknown) {
    vi.stubGlobal('navigator', { ...navigator, clipboard })
  }

  const copyButton = (wrapper: ReturnType<typeof mount>) => wrapper.get('.y-code__copy')
  const status = (wrapper: ReturnType<typeof mount>) => wrapper.get('[role="status"]').text()

  it('draws each line as text, never as markup, numbered only when asked', () => {
    const code = 'a = 1\r\n<script>alert(1)</script>\n'
    const wrapper = mount(YCode, { props: { code, lang: 'toml', showLineNumbers: true } })
    const lines = wrapper.findAll('.y-code__line')
    expect(lines.map((line) => line.text())).toEqual(['a = 1', '<script>alert(1)</script>', ''])
    expect(wrapper.find('script').exists()).toBe(false)
    expect(wrapper.get('pre').attributes('data-line-numbers')).toBe('')
    expect(wrapper.get('.y-code__lang').text()).toBe('toml')
  })

  it('says "Copy unavailable" without clipboard access', async () => {
    stubClipboard(undefined)
    const wrapper = mount(YCode, { props: { code: 'x' } })
    await copyButton(wrapper).trigger('click')
    expect(status(wrapper)).toBe('Copy unavailable')
    expect(copyButton(wrapper).text()).toBe('Copy')
  })

  it('keeps "Copied" for 1800 ms after the last of two clicks', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined)
    stubClipboard({ writeText })
    const wrapper = mount(YCode, { props: { code: 'echo hi' } })
    await copyButton(wrapper).trigger('click')
    await flushPromises()
    expect(writeText).toHaveBeenCalledWith('echo hi')
    expect(copyButton(wrapper).text()).toBe('Copied')
    expect(status(wrapper)).toBe('Copied to clipboard')

    await vi.advanceTimersByTimeAsync(1000)
    await copyButton(wrapper).trigger('click')
    await vi.advanceTimersByTimeAsync(1799)
    expect(copyButton(wrapper).text()).toBe('Copied')
    await vi.advanceTimersByTimeAsync(1)
    expect(copyButton(wrapper).text()).toBe('Copy')
    expect(status(wrapper)).toBe('')
  })

  it('says "Copy failed" when the clipboard refuses', async () => {
    stubClipboard({ writeText: vi.fn().mockRejectedValue(new Error('denied')) })
    const wrapper = mount(YCode, { props: { code: 'x' } })
    await copyButton(wrapper).trigger('click')
    await flushPromises()
    expect(status(wrapper)).toBe('Copy failed')
    expect(copyButton(wrapper).text()).toBe('Copy')
  })
})

describe('editor loading', () => {
  it('shares one attempt between concurrent loads and retries after a failure', async () => {
    let calls = 0
    const load = createModuleLoader(() => {
      calls += 1
      return calls === 1 ? Promise.reject(new Error('missing')) : Promise.resolve('editor')
    })
    const [first, second] = [load(), load()]
    expect(first).toBe(second)
    await expect(first).rejects.toThrow('missing')
    await expect(load()).resolves.toBe('editor')
    await expect(load()).resolves.toBe('editor')
    expect(calls).toBe(2)
  })

  it.each([
    [YCodeEditor, 'y-code-editor', 'The code editor could not be loaded.'],
    [YDiff, 'y-diff', 'The comparison could not be loaded.'],
  ])('%s ends unavailable in this build and never becomes ready', async (component, block, text) => {
    const wrapper = mount(component as typeof YCodeEditor, { slots: { loading: 'Loading editor' } })
    expect(wrapper.classes()).toContain(block)
    expect(wrapper.attributes('aria-busy')).toBe('true')
    expect(wrapper.text()).toBe('Loading editor')
    // The component's attempt is the one in flight: once it has failed and the
    // DOM has caught up, the state is final, however slow the import was.
    await loadEditorModule().catch(() => undefined)
    await flushPromises()
    expect(wrapper.attributes('data-state')).toBe('unavailable')
    expect(wrapper.text()).toBe(text)
    expect(wrapper.attributes('aria-busy')).toBeUndefined()
    expect(wrapper.emitted('ready')).toBeUndefined()
  })
})
