// The service's plug-ins, by id.
import { defineStore } from 'pinia'
import { computed, shallowRef } from 'vue'
import { configurePlugin, listPlugins, setPluginEnabled, type JsonObject } from '@/ipc'
import { withEntriesOf, withEntry } from '@/lib/keyed'
import { answerOrder, useAction } from '@/stores/action'

export interface SettingOption {
  value: string
  label: string
  description?: string
}

export interface SettingField {
  key: string
  label: string
  description?: string
  kind: string
  placeholder?: string
  min?: number
  max?: number
  options?: SettingOption[]
}

export type PluginState = string | { failed: string }

export interface PluginRecord {
  id: string
  display_name: string
  description: string
  state: PluginState
  capabilities: string[]
  settings_schema: SettingField[]
  settings: JsonObject
}

/** A record with its optional lists and settings filled in. */
export function normalizePlugin(record: JsonObject): PluginRecord {
  const plugin = record as unknown as Partial<PluginRecord>
  return {
    ...(plugin as PluginRecord),
    capabilities: Array.isArray(plugin.capabilities) ? plugin.capabilities : [],
    settings_schema: Array.isArray(plugin.settings_schema) ? plugin.settings_schema : [],
    settings:
      typeof plugin.settings === 'object' && plugin.settings !== null && !Array.isArray(plugin.settings)
        ? plugin.settings
        : {},
  }
}

export const isPluginEnabled = (plugin: PluginRecord) => plugin.state !== 'disabled'
export const pluginFailure = (plugin: PluginRecord): string | null =>
  typeof plugin.state === 'object' && plugin.state !== null && 'failed' in plugin.state ? String(plugin.state.failed) : null

export const PLUGINS_TEXT = {
  loadTimedOut: "This computer couldn't list the plug-ins just now.",
  toggleTimedOut: "This computer couldn't switch that plug-in just now. Try again in a moment.",
  saveTimedOut: "This computer couldn't save those settings just now. Try again in a moment.",
} as const

export const usePluginsStore = defineStore('plugins', () => {
  // By plug-in id, which the plug-in chooses; plain records in a map replaced
  // on every change, sorted without reactive wrappers.
  const plugins = shallowRef(new Map<string, PluginRecord>())
  // Only the newest list lands, and a plug-in changed after it was asked for stays as changed.
  const load = useAction({ timedOut: PLUGINS_TEXT.loadTimedOut, newestWins: true })
  const order = answerOrder<string>()

  const byId = new Intl.Collator().compare
  const pluginList = computed(() => [...plugins.value.values()].sort((a, b) => byId(a.id, b.id)))

  async function loadAll(): Promise<void> {
    await load.run(async ({ current }) => {
      const asked = order.ask()
      const next = new Map<string, PluginRecord>()
      for (const record of await listPlugins()) {
        const plugin = normalizePlugin(record)
        next.set(plugin.id, plugin)
      }
      if (current()) asked.land((newer) => (plugins.value = withEntriesOf(next, plugins.value, newer)))
    })
  }

  function keep(record: JsonObject): PluginRecord {
    const plugin = normalizePlugin(record)
    plugins.value = withEntry(plugins.value, plugin.id, plugin)
    order.wrote(plugin.id)
    return plugin
  }

  /** A failure reaches the caller. */
  async function setEnabled(id: string, enabled: boolean): Promise<void> {
    keep(await setPluginEnabled(id, enabled))
  }

  /** The updated record; a failure reaches the caller. */
  async function configure(id: string, settings: JsonObject): Promise<PluginRecord> {
    return keep(await configurePlugin(id, settings))
  }

  return { plugins, pluginList, loading: load.busy, error: load.error, loadAll, setEnabled, configure }
})
