import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { reactive } from 'vue'
import type { NavRequest } from '@/ipc'
import type { EnrollmentForm } from './featureStores'
import { normalizeSettingsSection, useNavStore } from './nav'
import { resetFeatureStores, useFeatureStores } from './testing'

let enrollment: EnrollmentForm

beforeEach(() => {
  setActivePinia(createPinia())
  enrollment = reactive({ hub: '', code: '', deviceName: '', prefillFromExternalLink: true })
  useFeatureStores({ enrollment: () => enrollment })
})
afterEach(resetFeatureStores)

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

  it('fills the enrolment form from a link and marks it as coming from outside', () => {
    const nav = go({ target: 'pair', pair: { hub: 'hub.example', code: '1234', name: 'Desk', from_external_link: true } })
    expect(nav.activeTab).toBe('status')
    expect(enrollment).toEqual({ hub: 'hub.example', code: '1234', deviceName: 'Desk', prefillFromExternalLink: true })
  })

  it('does not mark a link without a hub as coming from outside, and keeps fields it does not carry', () => {
    enrollment.hub = 'kept.example'
    go({ target: 'pair', pair: { code: '99', name: '', from_external_link: true } })
    expect(enrollment).toEqual({ hub: 'kept.example', code: '99', deviceName: '', prefillFromExternalLink: false })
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
