/** Style settings of `YConfigProvider`; other values are written unchanged
 *  and match no token rule, so the defaults apply. */
export type YScheme = 'cyan' | 'phosphor' | 'amber' | 'ice' | 'magenta'
export type YShape = 'glass' | 'flat' | 'chamfer' | 'helm'
export type YDensity = 'cozy' | 'compact'
export type YFontSet = 'console' | 'plex' | 'fira' | 'space' | 'hyperlegible' | 'system'
export type YTextScale = 'sm' | 'md' | 'lg' | 'xl'
export type YDirection = 'ltr' | 'rtl'

// `string & {}` keeps the named values in editor hints while allowing others.
type Open<T extends string> = T | (string & {})

export interface YStyleSettings {
  scheme?: Open<YScheme>
  shape?: Open<YShape>
  density?: Open<YDensity>
  font?: Open<YFontSet>
  text?: Open<YTextScale>
  highContrast?: boolean
}

const STYLE_ATTRIBUTES = [
  ['scheme', 'data-y-theme', 'cyan'],
  ['shape', 'data-y-shape', 'glass'],
  ['density', 'data-y-density', 'cozy'],
  ['font', 'data-y-font', 'console'],
  ['text', 'data-y-text', 'md'],
] as const

/**
 * The data attributes a provider writes: one per setting that differs from
 * its default (the root token block already is the default look).
 */
export function styleAttributes(settings: YStyleSettings): Record<string, string> {
  const attributes: Record<string, string> = {}
  for (const [setting, attribute, fallback] of STYLE_ATTRIBUTES) {
    const value = settings[setting]
    if (value !== undefined && value !== fallback) attributes[attribute] = value
  }
  if (settings.highContrast) attributes['data-y-contrast'] = 'high'
  return attributes
}
