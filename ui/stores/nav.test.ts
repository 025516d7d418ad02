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
    expect(nav.$state).toMatchObject(state)
  })

  it('sets an empty permissions query but keeps the query when none is given', () => {
    const nav = go({ target: 'permissions', query: 'camera' })
    nav.applyNavigate({ target: 'permissions' })
    expect(nav.permissionsQuery).toBe('camera')
    nav.applyNavigate({ target: 'permissions', query: '' })
    expect(nav.permissionsQuery).toBe('')
  })

  it('hands a pairing link to the enrolment form as a new request each time, on This computer', () => {
    const pair = { hub: 'hub.example', code: '1234', name: 'Desk', from_external_link: true }
    const nav = go({ target: 'pair', pair })
    const first = nav.pairRequest
    expect(nav.activeTab).toBe('status')
    expect(first).toEqual({ pair })
    nav.applyNavigate({ target: 'pair', pair })
    expect(nav.pairRequest).not.toBe(first)
  })

  it('opens the studio with the request section and model', () => {
    const nav = go({ target: 'studio', section: 'chat', model: 'sha:1' })
    expect(nav.activeTab).toBe('studio')
    expect(nav.takeStudioPrefill()).toEqual({ section: 'chat', model: 'sha:1', seq: 1 })
    expect(nav.studioPrefill).toBeNull()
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
  })

  it('opens settings on a given section or the one last shown', () => {
    const nav = useNavStore()
    nav.openSettings('diagnostics')
    nav.openTab('network')
    expect(nav.settingsOpen).toBe(false)
    nav.openSettings()
    expect([nav.activeTab, nav.settingsSection, nav.settingsOpen]).toEqual(['settings', 'diagnostics', true])
  })
})
