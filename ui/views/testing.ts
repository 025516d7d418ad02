// The set-up every view test shares: each test gets a fake shell and a fresh
// set of stores, and whatever it mounted is unmounted after it, so no view
// of one test answers another test's events.
import { afterEach, beforeEach } from 'vitest'
import { mount, type GlobalMountOptions, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import type { Component } from 'vue'
import { flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { useConnectionStore } from '@/stores'

export interface ViewMountOptions {
  props?: Record<string, unknown>
  global?: GlobalMountOptions
  /** Where the view is drawn: the document's body unless given; null keeps it out of the document. */
  attachTo?: HTMLElement | null
}

export interface ViewTests {
  /** The running test's shell: one name for the fresh shell of every test. */
  fake: FakeShell
  /** The running test's stores. */
  readonly pinia: Pinia
  /** Mounts a view with the running test's stores. */
  mount(component: Component, options?: ViewMountOptions): VueWrapper
  /** As `mount`, once the view's first loads have settled. */
  mountSettled(component: Component, options?: ViewMountOptions): Promise<VueWrapper>
  /** Sets the bridge as connected (the service reachable) or as disconnected. */
  reach(reachable?: boolean): void
  /** Starts the running test over with a new set of stores, for a test that sets the shell up before any store reads it. */
  freshStores(): void
}

/** Call at the top of a test file: the hooks it adds run around every test of the file. */
export function useViewTests(): ViewTests {
  let shell: FakeShell | null = null
  let pinia: Pinia | null = null
  const mounted: VueWrapper[] = []

  function freshStores(): void {
    pinia = createPinia()
    setActivePinia(pinia)
  }

  beforeEach(() => {
    shell = installFakeShell()
    freshStores()
  })
  afterEach(() => {
    // A test may have unmounted its view itself, to check what unmounting does.
    for (const wrapper of mounted.splice(0)) if (!wrapper.vm.$.isUnmounted) wrapper.unmount()
    // Dialogs and menus are drawn straight into the body.
    document.body.innerHTML = ''
    removeFakeShell()
    shell = null
    pinia = null
  })

  function running<T>(value: T | null): T {
    if (value === null) throw new Error('a view test helper used outside a test')
    return value
  }

  const fake = new Proxy({} as FakeShell, {
    get(_, key) {
      const current = running(shell)
      const value: unknown = Reflect.get(current, key)
      return typeof value === 'function' ? value.bind(current) : value
    },
    set: (_, key, value) => Reflect.set(running(shell), key, value),
  })

  function mountView(component: Component, options: ViewMountOptions = {}): VueWrapper {
    const { attachTo = document.body, global = {}, ...rest } = options
    const wrapper = mount(component, {
      ...rest,
      ...(attachTo ? { attachTo } : {}),
      global: { ...global, plugins: [running(pinia), ...(global.plugins ?? [])] },
    }) as VueWrapper
    mounted.push(wrapper)
    return wrapper
  }

  return {
    fake,
    get pinia() {
      return running(pinia)
    },
    mount: mountView,
    async mountSettled(component, options) {
      const wrapper = mountView(component, options)
      await flushPromises()
      return wrapper
    },
    reach(reachable = true) {
      useConnectionStore().setBridgeState(reachable ? 'connected' : 'disconnected')
    },
    freshStores,
  }
}
