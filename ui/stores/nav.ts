// Which page the main window shows, the settings section, and the values a
// navigation hands to the page it opens.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import type { NavRequest } from '@/ipc'
import { pageForLinkWord, type PageId } from '@/views/manifest'

export { PAGE_IDS, type PageId } from '@/views/manifest'

export const SETTINGS_SECTIONS = ['service', 'updates', 'diagnostics', 'device', 'licenses'] as const
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number]

/** A pairing link's values; a new record per link, so the same link twice fills the form twice. */
export interface PairRequest {
  pair: NavRequest['pair'] | undefined
}

export interface StudioPrefill {
  section: string | null
  model: string | null
  seq: number
}

/** A section id from outside (a link, the tray) as one the Settings page knows. */
export function normalizeSettingsSection(section: string | null | undefined): SettingsSection {
  const word = typeof section === 'string' ? section.toLowerCase() : ''
  if ((SETTINGS_SECTIONS as readonly string[]).includes(word)) return word as SettingsSection
  if (word === 'reset' || word === 'danger' || word === 'shutdown') return 'device'
  return 'service'
}

const nonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== ''

export const useNavStore = defineStore('nav', () => {
  const activeTab = ref<PageId>('status')
  const settingsSection = ref<SettingsSection>('service')
  const permissionsQuery = ref('')
  const highlightedPlugin = ref<string | null>(null)
  const studioPrefill = ref<StudioPrefill | null>(null)
  // The enrolment form takes it when it is made, and each new one while it lives.
  const pairRequest = shallowRef<PairRequest | null>(null)
  // Lets the studio notice a second identical request; never shown, so not reactive.
  let prefillCounter = 0

  const settingsOpen = computed(() => activeTab.value === 'settings')

  function openTab(page: PageId): void {
    activeTab.value = page
  }

  function openSettings(section?: SettingsSection): void {
    if (section !== undefined) settingsSection.value = section
    activeTab.value = 'settings'
  }

  function openStudio(section: string | null = null, model: string | null = null): void {
    prefillCounter += 1
    studioPrefill.value = { section, model, seq: prefillCounter }
    activeTab.value = 'studio'
  }

  function takeStudioPrefill(): StudioPrefill | null {
    const taken = studioPrefill.value
    studioPrefill.value = null
    return taken
  }

  function clearHighlight(): void {
    highlightedPlugin.value = null
  }

  /** Carries out a navigation request from the native side (a link, the tray, an answer). */
  function applyNavigate(request: NavRequest | null | undefined): void {
    const target = typeof request?.target === 'string' ? request.target.toLowerCase() : ''
    switch (target) {
      case 'settings':
        openSettings(normalizeSettingsSection(request?.section))
        return
      case 'pair':
        pairRequest.value = { pair: request?.pair }
        activeTab.value = 'status'
        return
      case 'permissions':
        if (typeof request?.query === 'string') permissionsQuery.value = request.query
        activeTab.value = 'permissions'
        return
      case 'plugins':
        if (nonEmptyText(request?.plugin_id)) highlightedPlugin.value = request.plugin_id
        activeTab.value = 'plugins'
        return
      case 'studio':
        openStudio(request?.section ?? null, request?.model ?? null)
        return
      case 'train':
        activeTab.value = 'training'
        return
      default:
        activeTab.value = pageForLinkWord(target) ?? 'status'
    }
  }

  return {
    activeTab, settingsSection, permissionsQuery, highlightedPlugin, studioPrefill, pairRequest, settingsOpen,
    openTab, openSettings, openStudio, takeStudioPrefill, clearHighlight, applyNavigate,
  }
})
