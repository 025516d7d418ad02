import { computed, watch, type ComputedRef } from 'vue'
import { pickLinkTarget, safeLinkTarget, type LinkProps } from './link'
import { kitWarn, quoteForWarning } from './warn'

/**
 * The guarded link targets of a list of entries (sidebar items, breadcrumbs):
 * one safe target or `undefined` per entry, with one warning naming the
 * component for each refused target whenever the list changes.
 */
export function useLinkTargets(
  entries: () => readonly LinkProps[],
  component: string,
): ComputedRef<(string | undefined)[]> {
  const picked = computed(() => entries().map((entry) => pickLinkTarget(entry)))
  watch(
    picked,
    (targets, previous) => {
      targets.forEach((target, index) => {
        if (target === undefined || target === previous?.[index]) return
        if (safeLinkTarget(target) !== undefined) return
        kitWarn(
          component,
          `link target ${quoteForWarning(target)} is not a relative path, a fragment or an https URL; it is drawn without a link.`,
        )
      })
    },
    { immediate: true },
  )
  return computed(() => picked.value.map((target) => (target === undefined ? undefined : safeLinkTarget(target))))
}
