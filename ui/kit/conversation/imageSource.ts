import { kitWarn, quoteForWarning } from '../shared/warn'

/**
 * An image source the page may load: a relative path, the page's own origin,
 * `data:` or `blob:`. Anything else gives `undefined` with a warning; the
 * page's content-security policy would refuse it anyway.
 */
export function safeImageSource(source: string | null | undefined, component: string): string | undefined {
  const trimmed = source?.trim()
  if (!trimmed) return undefined
  let url: URL
  try {
    url = new URL(trimmed, document.baseURI)
  } catch {
    url = new URL('invalid:')
  }
  const page = new URL(document.baseURI)
  const allowed =
    url.protocol === 'data:' ||
    url.protocol === 'blob:' ||
    (url.protocol === page.protocol && url.host === page.host && url.protocol !== 'invalid:')
  if (allowed) return trimmed
  kitWarn(
    component,
    `image ${quoteForWarning(trimmed)} is not from this page's origin, data: or blob:; the content-security policy refuses it, so it is not loaded.`,
  )
  return undefined
}
