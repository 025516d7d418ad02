// Which page the main window shows, and the values a navigation hands the
// page it opens, by the params of the page's row in `pages.ts`. The members
// the pages use by name (the settings section, the permissions search, the
// highlighted plug-in, the studio's prefill) are views of those values.
import { defineStore } from 'pinia'
import { computed, reactive, ref } from 'vue'
import type { NavRequest } from '@/ipc'
import {
  PAGES,
  pageForLinkWord,
  paramsOf,
  type Handed,
  type HandedPage,
  type KeptValues,
  type PageId,
  type PageValues,
  type SettingsSection,
} from './pages'

export {
  PAGE_IDS,
  SETTINGS_SECTIONS,
  normalizeSettingsSection,
  type Handed,
  type HandedPage,
  type PageId,
  type PageValues,
  type SettingsSection,
} from './pages'

/** What a navigation hands the studio: the section and model to open, numbered so the same pair twice still counts. */
export interface StudioPrefill {
  section: string | null
  model: string | null
  seq: number
}

type AllKept = { [P in PageId]: KeptValues<P> }
type AllHanded = { [P in HandedPage]: Handed<P> | null }

function initialKept(): AllKept {
  const kept: Record<string, Record<string, unknown>> = {}
  for (const page of PAGES) {
    kept[page.id] = {}
    for (const [name, param] of Object.entries(page.params)) {
      if (param.lasts === 'kept') kept[page.id][name] = param.initial
    }
  }
  return kept as AllKept
}

function initialHanded(): AllHanded {
  const handed: Record<string, null> = {}
  for (const page of PAGES) {
    if (Object.values(page.params).some((param) => param.lasts === 'handed')) handed[page.id] = null
  }
  return handed as AllHanded
}

function asPrefill(handed: Handed<'studio'> | null): StudioPrefill | null {
  return handed && { section: handed.section ?? null, model: handed.model ?? null, seq: handed.seq }
}

export const useNavStore = defineStore('nav', () => {
  const activeTab = ref<PageId>('status')
  /** The values each page keeps, by param name. */
  const values = reactive(initialKept())
  /** Per page, what the last navigation handed it and the page has not taken yet. */
  const handed = reactive(initialHanded())
  // Lets a page notice the same values handed twice; never shown, so not reactive.
  const handings = new Map<PageId, number>()

  const settingsOpen = computed(() => activeTab.value === 'settings')

  const settingsSection = computed({
    get: () => values.settings.section,
    set: (section: SettingsSection) => {
      values.settings.section = section
    },
  })
  const permissionsQuery = computed({
    get: () => values.permissions.query,
    set: (query: string) => {
      values.permissions.query = query
    },
  })
  const highlightedPlugin = computed<string | null>({
    get: () => handed.plugins?.plugin_id ?? null,
    set: (id) => {
      if (id === null) handed.plugins = null
      else receive('plugins', { plugin_id: id })
    },
  })
  const studioPrefill = computed<StudioPrefill | null>(() => asPrefill(handed.studio))

  // Each of the page's params reads its field of the request or the values
  // given; a link's word leaves out the params meant for other words.
  function receive(page: PageId, given: object, word?: string): void {
    const handing: Record<string, unknown> = {}
    let hands = false
    for (const [name, param] of Object.entries(paramsOf(page))) {
      if (word !== undefined && 'words' in param && param.words && !param.words.includes(word)) continue
      const value = param.read((given as Record<string, unknown>)[name])
      if (value === undefined) continue
      if (param.lasts === 'kept') {
        ;(values[page] as Record<string, unknown>)[name] = value
      } else {
        handing[name] = value
        hands = true
      }
    }
    if (!hands) return
    const seq = (handings.get(page) ?? 0) + 1
    handings.set(page, seq)
    ;(handed as Record<string, unknown>)[page] = { ...handing, seq }
  }

  /**
   * Shows a page. Given values, the page receives them as from a navigation
   * request that carried just those; without, it keeps what it had.
   */
  function openTab<P extends PageId>(page: P, given?: PageValues<P>): void {
    if (given) receive(page, given)
    activeTab.value = page
  }

  /** What a navigation handed the page, once: later calls give null until the next one. */
  function take<P extends HandedPage>(page: P): Handed<P> | null {
    const given = handed[page] as Handed<P> | null
    handed[page] = null
    return given
  }

  /** Shows Settings, on the given section or the one it showed last. */
  function openSettings(section?: SettingsSection): void {
    openTab('settings', section === undefined ? undefined : { section })
  }

  function openStudio(section: string | null = null, model: string | null = null): void {
    openTab('studio', { section, model })
  }

  /** The studio's prefill, once: later calls give null until the next `openStudio`. */
  function takeStudioPrefill(): StudioPrefill | null {
    return asPrefill(take('studio'))
  }

  function clearHighlight(): void {
    handed.plugins = null
  }

  /** Carries out a navigation request from the native side (a link, the tray, an answer). */
  function applyNavigate(request: NavRequest | null | undefined): void {
    const target = typeof request?.target === 'string' ? request.target.toLowerCase() : ''
    const page = pageForLinkWord(target)
    if (page && request) receive(page, request, target)
    activeTab.value = page ?? 'status'
  }

  return {
    activeTab, values, handed, settingsOpen, settingsSection, permissionsQuery, highlightedPlugin, studioPrefill,
    openTab, take, openSettings, openStudio, takeStudioPrefill, clearHighlight, applyNavigate,
  }
})
