// Mounting a lending card against the fake shell, with the service reachable.
import { mount, type DOMWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import type { Component } from 'vue'
import { flushPromises, type FakeShell } from '@/ipc/testing'
import { useConnectionStore } from '@/stores'

export async function mountReachable(component: Component, fake: FakeShell): Promise<{ wrapper: ReturnType<typeof mount>; pinia: Pinia }> {
  const pinia = createPinia()
  setActivePinia(pinia)
  fake.reply('get_status', { enrolled: true, session_state: 'connected' })
  useConnectionStore().setBridgeState('connected')
  await flushPromises()
  const wrapper = mount(component, { global: { plugins: [pinia] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, pinia }
}

/** The settings a setter call carried, without the ones it left out (sent as null). */
export const sentSettings = (args: Record<string, unknown> | undefined) =>
  Object.fromEntries(Object.entries(args ?? {}).filter(([, value]) => value !== null))

/** Moves a slider's thumb with the keyboard and lets go of the key; with no key, presses and lets go of the thumb where it is. */
export async function nudgeSlider(
  wrapper: { get(selector: string): Omit<DOMWrapper<Element>, 'exists'> },
  key: 'ArrowRight' | 'ArrowLeft' | null = 'ArrowRight',
) {
  const thumb = wrapper.get('[role="slider"]')
  if (key) {
    await thumb.trigger('keydown', { key })
    await thumb.trigger('keyup', { key })
  } else {
    await thumb.trigger('pointerup')
  }
  await flushPromises()
}
