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
  // The third column: what the page keeps (`values`) or is handed (`handed`).
  it.each([
    [{ target: 'SETTINGS', section: 'DANGER' }, 'settings', { values: { settings: { section: 'device' } } }],
    [{ target: 'settings' }, 'settings', { values: { settings: { section: 'service' } } }],
    [{ target: 'train' }, 'training', {}],
    [{ target: 'donation' }, 'donation', {}],
    [{ target: 'Activity' }, 'activity', {}],
    [{ target: 'somewhere' }, 'status', {}],
    [{ target: '' }, 'status', {}],
    [{}, 'status', {}],
    [null, 'status', {}],
    [{ target: 'permissions', query: 'camera' }, 'permissions', { values: { permissions: { query: 'camera' } } }],
    [{ target: 'plugins', plugin_id: 'mail' }, 'plugins', { handed: { plugins: { plugin_id: 'mail' } } }],
    [{ target: 'plugins', plugin_id: '' }, 'plugins', { handed: { plugins: null } }],
  ])('%o shows %s', (request, tab, state) => {
    const nav = go(request)
    expect(nav.activeTab).toBe(tab)
    expect({ values: nav.values, handed: nav.handed }).toMatchObject(state)
  })

  it('sets an empty permissions query but keeps the query when none is given', () => {
    const nav = go({ target: 'permissions', query: 'camera' })
    nav.applyNavigate({ target: 'permissions' })
    expect(nav.values.permissions.query).toBe('camera')
    nav.applyNavigate({ target: 'permissions', query: '' })
    expect(nav.values.permissions.query).toBe('')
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

  it('opens the studio with the request section and model', () => {
    const nav = go({ target: 'studio', section: 'chat', model: 'sha:1' })
    expect(nav.activeTab).toBe('studio')
    expect(nav.take('studio')).toEqual({ section: 'chat', model: 'sha:1', seq: 1 })
    expect(nav.handed.studio).toBeNull()
  })

  it('gives each page only the fields its row declares, each read its own way', () => {
    // Settings keeps its section as one it knows; the studio is handed the text as sent.
    const nav = go({ target: 'studio', section: 'DANGER', query: 'camera' })
    expect(nav.take('studio')).toEqual({ section: 'DANGER', model: null, seq: 1 })
    expect(nav.values).toMatchObject({ settings: { section: 'service' }, permissions: { query: '' } })
    nav.applyNavigate({ target: 'elsewhere', query: 'camera', plugin_id: 'mail' })
    expect(nav.values.permissions.query).toBe('')
    expect(nav.handed.plugins).toBeNull()
  })

  it('applied twice lands on the same page', () => {
    const nav = go({ target: 'settings', section: 'updates' })
    nav.applyNavigate({ target: 'settings', section: 'updates' })
    expect([nav.activeTab, nav.values.settings.section]).toEqual(['settings', 'updates'])
  })
})

describe('nav actions', () => {
  it('gives two identical studio requests consecutive numbers', () => {
    const nav = useNavStore()
    nav.openTab('studio', { section: 'pictures', model: null })
    const first = nav.take('studio')
    nav.openTab('studio', { section: 'pictures', model: null })
    expect(nav.handed.studio).toEqual({ section: 'pictures', model: null, seq: (first?.seq ?? 0) + 1 })
  })

  it('opens settings on a given section or the one last shown', () => {
    const nav = useNavStore()
    nav.openTab('settings', { section: 'diagnostics' })
    nav.openTab('network')
    expect(nav.settingsOpen).toBe(false)
    nav.openTab('settings')
    expect([nav.activeTab, nav.values.settings.section, nav.settingsOpen]).toEqual(['settings', 'diagnostics', true])
  })
})
