import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { NavRequest } from '@/ipc'
import { normalizeSettingsSection, useNavStore } from './nav'

beforeEach(() => {
  setActivePinia(createPinia())
})

const go = (request: Partial<NavRequest> | null) => {
  const nav = useNavStore()
  nav.applyNavigate(request as NavRequest)
  return nav
}

describe('normalizeSettingsSection', () => {
  it.each([
    ['updates', 'updates'],
    ['LICENSES', 'licenses'],
    ['Danger', 'device'],
    ['reset', 'device'],
    ['shutdown', 'device'],
    ['', 'service'],
    [undefined, 'service'],
    ['elsewhere', 'service'],
  ])('%s → %s', (section, normalized) => {
    expect(normalizeSettingsSection(section)).toBe(normalized)
  })
})

describe('applyNavigate', () => {
  it.each([
    [{ target: 'SETTINGS', section: 'DANGER' }, 'settings', { settingsSection: 'device' }],
    [{ target: 'settings' }, 'settings', { settingsSection: 'service' }],
    [{ target: 'train' }, 'training', {}],
    [{ target: 'donation' }, 'donation', {}],
    [{ target: 'Activity' }, 'activity', {}],
    [{ target: 'somewhere' }, 'status', {}],
    [{ target: '' }, 'status', {}],
    [{}, 'status', {}],
    [null, 'status', {}],
    [{ target: 'permissions', query: 'camera' }, 'permissions', { permissionsQuery: 'camera' }],
    [{ target: 'plugins', plugin_id: 'mail' }, 'plugins', { highlightedPlugin: 'mail' }],
    [{ target: 'plugins', plugin_id: '' }, 'plugins', { highlightedPlugin: null }],
  ])('%o shows %s', (request, tab, state) => {
    const nav = go(request)
    expect(nav.activeTab).toBe(tab)
    expect(Object.fromEntries(Object.keys(state).map((name) => [name, nav[name as keyof typeof nav]]))).toEqual(state)
  })

  it('sets an empty permissions query but keeps the query when none is given', () => {
    const nav = go({ target: 'permissions', query: 'camera' })
    nav.applyNavigate({ target: 'permissions' })
    expect(nav.permissionsQuery).toBe('camera')
    nav.applyNavigate({ target: 'permissions', query: '' })
    expect(nav.permissionsQuery).toBe('')
  })

  it('hands a pairing link to the enrolment form each time it comes, on This computer', () => {
    const pair = { hub: 'hub.example', code: '1234', name: 'Desk', from_external_link: true }
    const nav = go({ target: 'pair', pair })
    expect(nav.activeTab).toBe('status')
    expect(nav.take('status')).toMatchObject({ pair })
    expect(nav.take('status')).toBeNull()
    nav.applyNavigate({ target: 'pair', pair })
    expect(nav.take('status')).toMatchObject({ pair })
  })

  it('hands the enrolment form a pairing link without values, and nothing from the other words for This computer', () => {
    const nav = go({ target: 'pair' })
    expect(nav.take('status')).toMatchObject({ pair: null })
    for (const target of ['status', 'open', 'home', 'dashboard', 'enroll']) {
      nav.applyNavigate({ target, pair: { hub: 'hub.example', from_external_link: true } })
      expect([nav.activeTab, nav.handed.status]).toEqual(['status', null])
    }
  })

  it('opens the studio with the request section and model', () => {
    const nav = go({ target: 'studio', section: 'chat', model: 'sha:1' })
    expect(nav.activeTab).toBe('studio')
    expect(nav.takeStudioPrefill()).toEqual({ section: 'chat', model: 'sha:1', seq: 1 })
    expect(nav.studioPrefill).toBeNull()
    expect(nav.takeStudioPrefill()).toBeNull()
  })

  it('hands the studio a section or model that is not text as none', () => {
    const nav = go({ target: 'studio', section: 7, model: { digest: 'sha:1' } } as unknown as NavRequest)
    expect(nav.takeStudioPrefill()).toEqual({ section: null, model: null, seq: 1 })
  })

  it('gives each page only the fields its row declares, each read its own way', () => {
    // Settings keeps its section as one it knows; the studio is handed the text as sent.
    const nav = go({ target: 'studio', section: 'DANGER', query: 'camera' })
    expect(nav.takeStudioPrefill()).toEqual({ section: 'DANGER', model: null, seq: 1 })
    expect([nav.settingsSection, nav.permissionsQuery]).toEqual(['service', ''])
    nav.applyNavigate({ target: 'elsewhere', query: 'camera', plugin_id: 'mail' })
    expect([nav.permissionsQuery, nav.highlightedPlugin]).toEqual(['', null])
  })

  it('applied twice lands on the same page', () => {
    const nav = go({ target: 'settings', section: 'updates' })
    nav.applyNavigate({ target: 'settings', section: 'updates' })
    expect([nav.activeTab, nav.settingsSection]).toEqual(['settings', 'updates'])
  })
})

describe('nav actions', () => {
  it('gives two identical studio requests consecutive numbers', () => {
    const nav = useNavStore()
    nav.openStudio('pictures', null)
    const first = nav.takeStudioPrefill()
    nav.openStudio('pictures', null)
    expect(nav.studioPrefill).toEqual({ section: 'pictures', model: null, seq: (first?.seq ?? 0) + 1 })
    nav.openStudio()
    expect([nav.activeTab, nav.studioPrefill]).toEqual(['studio', { section: null, model: null, seq: (first?.seq ?? 0) + 2 }])
  })

  it('opens settings on a given section or the one last shown', () => {
    const nav = useNavStore()
    nav.openSettings('diagnostics')
    nav.openTab('network')
    expect(nav.settingsOpen).toBe(false)
    nav.openSettings()
    expect([nav.activeTab, nav.settingsSection, nav.settingsOpen]).toEqual(['settings', 'diagnostics', true])
  })

  it('clears a highlighted plug-in, and sets one that the page then takes as from a link', () => {
    const nav = go({ target: 'plugins', plugin_id: 'mail' })
    nav.clearHighlight()
    expect(nav.highlightedPlugin).toBeNull()
    nav.highlightedPlugin = 'calendar'
    expect(nav.take('plugins')).toMatchObject({ plugin_id: 'calendar' })
    expect(nav.highlightedPlugin).toBeNull()
  })
})
