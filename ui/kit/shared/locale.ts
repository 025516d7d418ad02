import { computed, type ComputedRef } from 'vue'
import { injectConfigProviderContext } from 'reka-ui'

const FALLBACK_LOCALE = 'en'

/**
 * A locale tag that `Intl` accepts, or the fallback. Never the runtime's
 * default locale: sorting and dates must not change with the locale the
 * program happened to start under.
 */
export function usableLocale(tag: string | undefined | null): string {
  const trimmed = tag?.trim()
  if (!trimmed) return FALLBACK_LOCALE
  try {
    return Intl.getCanonicalLocales(trimmed)[0] ?? FALLBACK_LOCALE
  } catch {
    return FALLBACK_LOCALE
  }
}

/** The page's language: the document's `lang`, when there is a document. */
export function documentLocale(): string | undefined {
  return typeof document === 'undefined' ? undefined : document.documentElement.lang || undefined
}

/**
 * The locale a component collates and formats dates with: the surrounding
 * `YConfigProvider`'s locale, else the page's language, else English.
 */
export function useKitLocale(): ComputedRef<string> {
  const config = injectConfigProviderContext(null)
  return computed(() => usableLocale(config?.locale?.value || documentLocale()))
}
