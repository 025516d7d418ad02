import { kitWarn, quoteForWarning } from '../shared/warn'

// Tried first: what a browser ignores around an address.
const SURROUNDING = /^[\u0000-\u0020]+|[\u0000-\u0020]+$/g
const SCHEME = /^([a-zA-Z][a-zA-Z0-9+.-]*):/

/**
 * The image rule of this family: an address is drawn only when it is
 * same-origin (relative, or the page's own scheme and host), `data:` or
 * `blob:`; anything else gives `undefined`.
 */
export function safeImageSource(source: string | null | undefined): string | undefined {
  if (typeof source !== 'string') return undefined
  const cleaned = source.replace(SURROUNDING, '')
  if (!cleaned) return undefined
  const scheme = SCHEME.exec(cleaned)?.[1].toLowerCase()
  if (scheme === 'data' || scheme === 'blob') return cleaned
  try {
    const page = new URL(document.baseURI)
    const resolved = new URL(cleaned, page)
    // Compared by scheme and host: a custom scheme's origin is opaque ("null")
    // and would match every other custom-scheme address.
    return resolved.protocol === page.protocol && resolved.host === page.host ? cleaned : undefined
  } catch {
    return undefined
  }
}

/**
 * A checker that warns once per refused address, naming the component and
 * what the address was for.
 */
export function useImageRule(component: string) {
  const refused = new Set<string>()
  return (source: string | null | undefined, what: string): string | undefined => {
    const safe = safeImageSource(source)
    if (safe === undefined && typeof source === 'string' && source.trim() && !refused.has(source)) {
      refused.add(source)
      kitWarn(
        component,
        `${what} address ${quoteForWarning(source)} is not same-origin, data: or blob:; it is not drawn.`,
      )
    }
    return safe
  }
}
