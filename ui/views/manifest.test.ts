import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { LINK_ALIASES, QUICK_LINKS } from '@/ipc'
import { PAGE_IDS, useNavStore } from '@/stores'
import { PAGES, pageForLinkWord } from '@/stores/pages'
import { RAIL_SECTIONS } from '@/pages/index/rail'
import { PAGE_MANIFEST } from './manifest'

/** The native side's link words that only name a page: [word, page]. */
const nativePlainRoutes = (): [string, string][] => Object.entries(LINK_ALIASES)

// Words the native side turns into a navigation of their own kind.
const NATIVE_SPECIAL_WORDS = ['pair', 'enroll']

beforeEach(() => setActivePinia(createPinia()))

describe('the page manifest', () => {
  it('puts every page in the rail once, Settings at the foot', () => {
    const railIds = RAIL_SECTIONS.flatMap((section) => section.items.map((item) => item.id))
    expect([...railIds].sort()).toEqual([...PAGE_IDS].sort())
    expect(RAIL_SECTIONS.at(-1)!.items.map((item) => item.id)).toEqual(['settings'])
  })

  it('has a row for every page the navigation knows', () => {
    expect(PAGE_MANIFEST.map((row) => row.id)).toEqual(PAGE_IDS)
  })

  it.each(PAGES.flatMap((row) => [row.id, ...row.links].map((word) => [word, row.id])))(
    'a navigation to %s opens %s',
    (word, page) => {
      const nav = useNavStore()
      nav.openTab(page === 'activity' ? 'settings' : 'activity')
      nav.applyNavigate({ target: word })
      expect(nav.activeTab).toBe(page)
    },
  )

  it('agrees with the native link table', () => {
    const routes = nativePlainRoutes()
    expect(routes.length).toBeGreaterThan(0)
    for (const [word, page] of routes) {
      expect(PAGE_IDS, `native target of "${word}"`).toContain(page)
      expect(pageForLinkWord(word), `page of "${word}"`).toBe(page)
    }
    const nativeWords = new Set([...routes.map(([word]) => word), ...NATIVE_SPECIAL_WORDS])
    for (const row of PAGES) {
      for (const word of row.links) expect(nativeWords, `"${word}" of ${row.id}`).toContain(word)
    }
  })

  it.each(QUICK_LINKS.map((link) => [link.text, link.target]))('the tray link %s opens %s', (_text, target) => {
    const nav = useNavStore()
    nav.openTab(target === 'activity' ? 'settings' : 'activity')
    nav.applyNavigate({ target })
    expect(nav.activeTab).toBe(target)
  })

  it('sends a word no page takes to This computer', () => {
    const nav = useNavStore()
    nav.openTab('settings')
    nav.applyNavigate({ target: 'constructor' })
    expect(nav.activeTab).toBe('status')
  })
})
