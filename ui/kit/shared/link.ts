import { computed, watch, type ComputedRef } from 'vue'
import { kitWarn, quoteForWarning } from './warn'

/** Props of every kit component that can render as a link. */
export interface LinkProps {
  to?: string
  href?: string
}

/** `to` when given and not empty, else `href` when given and not empty. */
export function pickLinkTarget(props: LinkProps): string | undefined {
  if (props.to) return props.to
  if (props.href) return props.href
  return undefined
}

// What a browser ignores when it reads a URL: surrounding C0 controls and
// spaces, and tabs or line breaks anywhere ("java\tscript:" is "javascript:").
const SURROUNDING = /^[\u0000-\u0020]+|[\u0000-\u0020]+$/g
const TAB_OR_NEWLINE = /[\t\n\r]/g
const SCHEME = /^([a-zA-Z][a-zA-Z0-9+.-]*):/
// "//host" and its backslash spellings leave the page for another host.
const NETWORK_PATH = /^[\\/]{2}/

/**
 * The one link guard of the kit. A target becomes a link only when it is
 * relative (a path, a query or a fragment) or an https URL; anything else
 * (`javascript:`, `data:`, other schemes, another host without a scheme)
 * gives `undefined`.
 */
export function safeLinkTarget(target: string): string | undefined {
  const cleaned = target.replace(SURROUNDING, '').replace(TAB_OR_NEWLINE, '')
  if (!cleaned) return undefined
  const scheme = SCHEME.exec(cleaned)
  if (scheme) {
    if (scheme[1].toLowerCase() !== 'https') return undefined
    try {
      return new URL(cleaned).protocol === 'https:' ? cleaned : undefined
    } catch {
      return undefined
    }
  }
  if (NETWORK_PATH.test(cleaned)) return undefined
  return cleaned
}

/**
 * The guarded link target of a component: the picked target when the guard
 * lets it through, else `undefined` with a warning naming the component.
 */
export function useLinkTarget(props: LinkProps, component: string): ComputedRef<string | undefined> {
  const picked = computed(() => pickLinkTarget(props))
  const safe = computed(() => (picked.value === undefined ? undefined : safeLinkTarget(picked.value)))
  watch(
    picked,
    (target) => {
      if (target !== undefined && safeLinkTarget(target) === undefined) {
        kitWarn(
          component,
          `link target ${quoteForWarning(target)} is not a relative path, a fragment or an https URL; it is drawn without a link.`,
        )
      }
    },
    { immediate: true },
  )
  return safe
}
