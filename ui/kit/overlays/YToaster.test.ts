import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import * as toastModule from './toast'
import YToaster from './YToaster.vue'

let wrapper: VueWrapper | undefined

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.useRealTimers()
  const { dismiss } = toastModule.useToast()
  for (const entry of toastModule.toastQueue().value) dismiss(entry.id)
})

// A fresh page: a new queue whose ids start at 1.
async function freshPage() {
  vi.resetModules()
  return import('./toast')
}

const titles = () => [...document.querySelectorAll('.y-toast__title')].map((t) => t.textContent)

describe('useToast', () => {
  it('numbers ids per page from 1 and fills the defaults', async () => {
    const page = await freshPage()
    const { toast } = page.useToast()
    expect([toast({ title: 'a' }), toast({ title: 'b' })]).toEqual(['y-toast-1', 'y-toast-2'])
    expect(page.toastQueue().value[0]).toMatchObject({ tone: 'neutral', duration: 5000 })
  })

  it('ignores dismissing an id that is not queued, and never reuses an id', async () => {
    const page = await freshPage()
    const { toast, dismiss } = page.useToast()
    const first = toast({ title: 'a' })
    const before = page.toastQueue().value
    dismiss('y-toast-99')
    expect(page.toastQueue().value).toBe(before)
    dismiss(first)
    expect(toast({ title: 'b' })).toBe('y-toast-2')
  })
})

describe('YToaster', () => {
  it('shows four of five queued toasts, oldest first, and the fifth once one is dismissed', async () => {
    wrapper = mount(YToaster, { attachTo: document.body })
    const { toast, dismiss } = toastModule.useToast()
    const ids = ['one', 'two', 'three', 'four', 'five'].map((title) => toast({ title }))
    await flushPromises()
    expect(toastModule.TOAST_MAX_VISIBLE).toBe(4)
    expect(titles()).toEqual(['one', 'two', 'three', 'four'])
    dismiss(ids[0])
    await flushPromises()
    expect(titles()).toEqual(['two', 'three', 'four', 'five'])
  })

  it('removes a toast from the queue when its close button is pressed or its time runs out', async () => {
    vi.useFakeTimers()
    wrapper = mount(YToaster, { attachTo: document.body })
    const { toast } = toastModule.useToast()
    toast({ title: 'Saved', tone: 'ok', duration: 1000 })
    toast({ title: 'Pinned', duration: 60000 })
    await flushPromises()
    expect(document.querySelector('.y-toast')?.getAttribute('data-tone')).toBe('ok')

    await vi.advanceTimersByTimeAsync(1100)
    await flushPromises()
    expect(toastModule.toastQueue().value.map((e) => e.title)).toEqual(['Pinned'])

    document.querySelector<HTMLElement>('[aria-label="Dismiss notification"]')!.click()
    await flushPromises()
    expect(toastModule.toastQueue().value).toEqual([])
  })

  it('runs a toast action from its button', async () => {
    wrapper = mount(YToaster, { attachTo: document.body })
    const onClick = vi.fn()
    toastModule.useToast().toast({ title: 'Model removed', action: { label: 'Undo', onClick } })
    await flushPromises()
    const action = [...document.querySelectorAll<HTMLElement>('.y-toast__action')].find((b) => b.textContent?.trim() === 'Undo')!
    action.click()
    expect(onClick).toHaveBeenCalledTimes(1)
  })
})
