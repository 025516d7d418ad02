import { inject, provide, type InjectionKey } from 'vue'
import { kitWarn } from './warn'

/**
 * A typed context shared by a component family: the root provides it, its
 * parts inject it. A part used outside its root warns with its own name in
 * brackets and gets `null`, so it can still render.
 */
export function createKitContext<T>(rootName: string) {
  const key: InjectionKey<T> = Symbol(`${rootName}Context`)

  function provideContext(value: T): T {
    provide(key, value)
    return value
  }

  function injectContext(partName: string): T | null {
    const value = inject(key, null)
    if (value === null) kitWarn(partName, `must be used inside ${rootName}.`)
    return value
  }

  /** For parts that work alone as well as inside the root. */
  function injectOptional(): T | null {
    return inject(key, null)
  }

  return { key, provideContext, injectContext, injectOptional }
}
