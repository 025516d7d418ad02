import { kitWarn, quoteForWarning } from './warn'

/**
 * Whether an image source may be loaded: same-origin addresses (relative ones
 * included), `data:` and `blob:`. Anything else is refused here; the pages'
 * content-security policy would refuse it as well.
 */
export function isLoadableImageSource(src: string): boolean {
  const trimmed = src.trim()
  if (!trimmed) return false
  let url: URL
  try {
    url = new URL(trimmed, window.location.href)
  } catch {
    return false
  }
  if (url.protocol === 'data:' || url.protocol === 'blob:') return true
  // Compared by scheme and host: the pages' own scheme is not a special one,
  // so its origin serialises as "null" and would equal any other such address.
  const page = new URL(window.location.href)
  return url.protocol === page.protocol && url.host === page.host
}

/** The source when loadable, else `undefined` with a warning naming the component. */
export function guardImageSource(src: string | undefined | null, component: string): string | undefined {
  if (src === undefined || src === null || src === '') return undefined
  if (isLoadableImageSource(src)) return src
  kitWarn(
    component,
    `image source ${quoteForWarning(src)} is not same-origin, data: or blob:, so it is not loaded (the content-security policy would refuse it anyway).`,
  )
  return undefined
}
