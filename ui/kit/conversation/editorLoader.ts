import { getCurrentScope, onMounted, onScopeDispose, ref } from 'vue'

/**
 * Loads a module once: concurrent callers share one attempt, and a failed
 * attempt is forgotten so that a later caller tries again.
 */
export function createModuleLoader<M>(importModule: () => Promise<M>): () => Promise<M> {
  let attempt: Promise<M> | null = null
  return () => {
    attempt ??= importModule().catch((error: unknown) => {
      attempt = null
      throw error
    })
    return attempt
  }
}

// No editor ships with this build: the placeholder always fails, so the
// loaded module's type is `never` and no success path exists to build on.
export const loadEditorModule: () => Promise<never> = createModuleLoader(
  () => import('./editorPlaceholder') as Promise<never>,
)

export type EditorHostState = 'loading' | 'unavailable'

/** The state of an editor host: loading from mount, unavailable once the load fails. */
export function useEditorHost(load: () => Promise<unknown> = loadEditorModule) {
  const state = ref<EditorHostState>('loading')
  let active = true
  if (getCurrentScope()) onScopeDispose(() => (active = false))
  onMounted(() => {
    load().catch(() => {
      if (active) state.value = 'unavailable'
    })
  })
  return state
}
