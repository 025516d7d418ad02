// What the Permissions page derives from the capabilities and grants: mode
// classes and their counts, search, grouping by tier and how folders read.
import { riskTiers } from '@/lib/grants'
import type { Capability, Grant } from './grantsStore'
import { splitPluginCapability } from '@/lib/plugins'

export type ModeClass = 'allowed' | 'ask' | 'denied'
export type ModeFilter = 'all' | ModeClass

export function modeClass(mode: string): ModeClass {
  if (mode === 'allow' || mode === 'allow-session') return 'allowed'
  if (mode === 'ask') return 'ask'
  return 'denied'
}

export type ModeCounts = Record<ModeClass, number>

export function countModes(capabilities: readonly Capability[], grantFor: (name: string) => Grant): ModeCounts {
  const counts: ModeCounts = { allowed: 0, ask: 0, denied: 0 }
  for (const capability of capabilities) counts[modeClass(grantFor(capability.name).mode)] += 1
  return counts
}

export function stripLine(total: number, counts: ModeCounts): string {
  if (total === 0) return ''
  return `${counts.allowed} allowed · ${counts.ask} ask · ${counts.denied} denied`
}

/** Capabilities holding every word of the search in their name, description, tier or plug-in id. */
export function searchCapabilities(capabilities: readonly Capability[], query: string): Capability[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean)
  if (words.length === 0) return [...capabilities]
  return capabilities.filter((capability) => {
    const parts = [capability.name, capability.description, capability.risk]
    const plugin = splitPluginCapability(capability.name)
    if (plugin) parts.push(plugin.pluginId)
    const haystack = parts.join('\n').toLowerCase()
    return words.every((word) => haystack.includes(word))
  })
}

export interface TierGroup {
  risk: string
  capabilities: Capability[]
}

/** Most dangerous first; tiers without capabilities are left out. */
export function groupByTier(capabilities: readonly Capability[]): TierGroup[] {
  return [...riskTiers]
    .reverse()
    .map((risk) => ({ risk, capabilities: capabilities.filter((capability) => capability.risk === risk) }))
    .filter((group) => group.capabilities.length > 0)
}

const HOME_ROOT = /^\/(?:Users|home)\/[^/]+(\/.*)?$/

/** A folder under a home folder reads from "~". */
export function displayRoot(root: string): string {
  const match = HOME_ROOT.exec(root)
  return match ? `~${match[1] ?? ''}` : root
}

/** The folder filter appears once a scope holds more folders than this. */
export const FOLDER_FILTER_THRESHOLD = 8
