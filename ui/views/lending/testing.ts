// Mounting a lending card with the service reachable.
import type { DOMWrapper, VueWrapper } from '@vue/test-utils'
import type { Component } from 'vue'
import { flushPromises } from '@/ipc/testing'
import type { ViewTests } from '@/views/testing'

export async function mountReachable(view: ViewTests, component: Component): Promise<VueWrapper> {
  view.fake.reply('get_status', { enrolled: true, session_state: 'connected' })
  view.reach()
  await flushPromises()
  return view.mountSettled(component)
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
