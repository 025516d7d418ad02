// Capabilities that a plug-in adds are named "plugin." + plug-in id + "." + local name.

const PREFIX = 'plugin.'

export interface PluginCapabilityName {
  pluginId: string
  localName: string
}

export function isPluginCapability(name: string): boolean {
  return name.startsWith(PREFIX)
}

/** The plug-in id and local name, or null for a name that is not a plug-in's or does not split. */
export function splitPluginCapability(name: string): PluginCapabilityName | null {
  if (!isPluginCapability(name)) return null
  const rest = name.slice(PREFIX.length)
  const dot = rest.indexOf('.')
  if (dot <= 0 || dot === rest.length - 1) return null
  return { pluginId: rest.slice(0, dot), localName: rest.slice(dot + 1) }
}
