// Capabilities that plug-ins add are named "plugin." + plug-in id + "." + local name.

const PREFIX = 'plugin.'

export interface PluginCapabilityName {
  pluginId: string
  localName: string
}

export function isPluginCapability(name: unknown): boolean {
  return typeof name === 'string' && name.startsWith(PREFIX)
}

/**
 * The plug-in id and local name of a plug-in capability, split at the first dot
 * after the prefix (the local name may hold more dots); null when the name is
 * not a plug-in capability or one of the two parts would be empty.
 */
export function splitPluginCapability(name: unknown): PluginCapabilityName | null {
  if (typeof name !== 'string' || !name.startsWith(PREFIX)) return null
  const rest = name.slice(PREFIX.length)
  const dot = rest.indexOf('.')
  if (dot <= 0 || dot === rest.length - 1) return null
  return { pluginId: rest.slice(0, dot), localName: rest.slice(dot + 1) }
}
