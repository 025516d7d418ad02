import { beforeEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import { deferred, flushPromises } from '@/ipc/testing'
import { useConnectionStore, useNavStore } from '@/stores'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { useViewTests } from '@/views/testing'
import PathScopeEditor from './PathScopeEditor.vue'
import PermissionsView from './PermissionsView.vue'
import { useGrantsStore } from './grantsStore'

// Mounting whole pages is slow on a loaded machine; this bounds a stuck test, it times nothing.
const MOUNT_TIMEOUT_MS = 30_000

const CAPABILITIES = [
  { name: 'fs.read', description: 'Read files', risk: 'read_sensitive', enabled: true, disabled_reason: '', safe_retry: true },
  { name: 'shell.run', description: 'Run a command', risk: 'execute', enabled: true, disabled_reason: '', safe_retry: false },
  { name: 'net.fetch', description: 'Fetch a page', risk: 'read_benign', enabled: true, disabled_reason: '', safe_retry: true },
  { name: 'plugin.quillmar.notes.read', description: 'Notes', risk: 'mutate', enabled: false, disabled_reason: '', safe_retry: true },
]
const SCOPED = { roots: ['/Users/ana/Documents', '/Volumes/Backup'], deny_globs: ['**/*.key'] }
const GRANTS = [
  { capability: 'fs.read', mode: 'ask', paths: SCOPED, updated_at_unix: 1_700_000_000 },
  { capability: 'net.fetch', mode: 'allow-session', paths: null, updated_at_unix: 1_700_000_000 },
]

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

async function mountView() {
  wrapper = await view.mountSettled(PermissionsView)
  return wrapper
}

const row = (name: string) => wrapper!.get(`[data-capability="${name}"]`)
const modeItem = (name: string, label: string) =>
  row(name).findAll('.y-toggle-group-item').find((item) => item.text() === label)!
const selectedMode = (name: string) => row(name).get('.y-toggle-group-item[data-state="on"]').text()

beforeEach(() => {
  fake.reply('get_status', {}).reply('list_capabilities', CAPABILITIES).reply('list_grants', GRANTS)
  view.reach()
  usePageStrip().clearStrip()
})

describe('PermissionsView', { timeout: MOUNT_TIMEOUT_MS }, () => {
  it('groups the capabilities by tier, most dangerous first, and counts them in the strip', async () => {
    await mountView()
    expect(wrapper!.findAll('section.tier').map((s) => s.attributes('data-risk'))).toEqual([
      'execute', 'mutate', 'read_sensitive', 'read_benign',
    ])
    expect(wrapper!.findAll('section.tier h2').map((h) => h.text())).toEqual([
      'Runs commands', 'Changes things', 'Reads your things', 'Looks around',
    ])
    expect(usePageStrip().strip.value).toBe('1 allowed · 1 ask · 2 denied')
    // Without a grant of its own a capability reads as denied.
    expect(selectedMode('shell.run')).toBe('Deny')
    expect(row('shell.run').text()).toContain('not idempotent')
    expect(row('plugin.quillmar.notes.read').get('.plugin-badge').text()).toBe('quillmar plug-in')
    expect(row('plugin.quillmar.notes.read').text()).toContain('Not available on this computer.')
    expect(row('fs.read').get('.grant-row__roots').text()).toBe('~/Documents, /Volumes/Backup')
  })

  it('offers an execute capability no way to be allowed ahead of time', async () => {
    await mountView()
    for (const label of ['Session', 'Allow']) {
      expect(modeItem('shell.run', label).attributes('data-disabled')).toBeDefined()
      expect(modeItem('shell.run', label).attributes('title')).toBe('Always asks.')
    }
    expect(modeItem('shell.run', 'Ask').attributes('title')).toBe('Ask every time')
    expect(row('shell.run').text()).toContain('Always asks.')
    expect(row('net.fetch').text()).not.toContain('Always asks.')
  })

  it('keeps the folders of a scoped grant when its mode changes, and shows what the service kept', async () => {
    fake.replyWith('set_grant', (args) => ({ ...args, paths: SCOPED, updated_at_unix: 1_700_000_100 }))
    await mountView()
    await modeItem('fs.read', 'Allow').trigger('click')
    await flushPromises()
    expect(fake.callsOf('set_grant').map((c) => c.args)).toEqual([{ capability: 'fs.read', mode: 'allow', paths: SCOPED }])
    expect(selectedMode('fs.read')).toBe('Allow')
    expect(usePageStrip().strip.value).toBe('2 allowed · 0 ask · 2 denied')
  })

  it('marks the row busy while its change is in flight and ignores further choices', async () => {
    const held = deferred()
    fake.replyWith('set_grant', () => held.promise)
    await mountView()
    await modeItem('net.fetch', 'Ask').trigger('click')
    await modeItem('net.fetch', 'Deny').trigger('click')
    expect(row('net.fetch').attributes('data-busy')).toBeDefined()
    expect(fake.callsOf('set_grant')).toHaveLength(1)
    held.resolve({ capability: 'net.fetch', mode: 'ask', paths: null, updated_at_unix: 2 })
    await flushPromises()
    expect(row('net.fetch').attributes('data-busy')).toBeUndefined()
    expect(selectedMode('net.fetch')).toBe('Ask')
  })

  it('shows a failed change on its row and keeps the mode the service holds', async () => {
    fake.fail('set_grant', { code: 'bridge_timeout', message: 'the background service did not respond in time' })
    await mountView()
    await modeItem('net.fetch', 'Deny').trigger('click')
    await flushPromises()
    // A time-out in the page's words, not the bridge's.
    expect(row('net.fetch').get('[role="alert"]').text()).toBe("This computer couldn't change that grant just now. Try again in a moment.")
    expect(selectedMode('net.fetch')).toBe('Session')
    expect(wrapper!.findAll('[role="alert"]')).toHaveLength(1)
  })

  it('sends the current mode with the new folders when the scope is edited', async () => {
    fake.replyWith('set_grant', (args) => ({ ...args, updated_at_unix: 3 }))
    await mountView()
    const change = row('fs.read').findAll('button').find((b) => b.text() === 'Change')!
    await change.trigger('click')
    const input = row('fs.read').get('input[aria-label="Folder to allow"]')
    await input.setValue('  /home/ana/Code ')
    await input.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(fake.callsOf('set_grant').map((c) => c.args)).toEqual([
      { capability: 'fs.read', mode: 'ask', paths: { roots: [...SCOPED.roots, '/home/ana/Code'], deny_globs: ['**/*.key'] } },
    ])
    expect(row('fs.read').get('.grant-row__roots').text()).toBe('~/Documents, /Volumes/Backup, ~/Code')
  })

  it('searches with the navigation query and filters by mode class, counting over everything', async () => {
    useNavStore().permissionsQuery = 'read fs'
    await mountView()
    expect(wrapper!.findAll('[data-capability]').map((r) => r.attributes('data-capability'))).toEqual(['fs.read'])
    expect(wrapper!.text()).toContain('1 of 4 shown')

    useNavStore().permissionsQuery = ''
    const allowed = wrapper!.findAll('.permissions__filters .y-toggle-group-item').find((i) => i.text().startsWith('Allowed'))!
    expect(allowed.text()).toBe('Allowed 1')
    await allowed.trigger('click')
    expect(wrapper!.findAll('[data-capability]').map((r) => r.attributes('data-capability'))).toEqual(['net.fetch'])
    // Clicking the active filter again keeps it.
    await allowed.trigger('click')
    expect(wrapper!.findAll('[data-capability]')).toHaveLength(1)

    useNavStore().permissionsQuery = 'nothing here'
    await nextTick()
    expect(wrapper!.text()).toContain('No capabilities match “nothing here”.')
  })

  async function denyEverything() {
    await wrapper!.findAll('button').find((b) => b.text() === 'Deny everything')!.trigger('click')
    await flushPromises()
    const confirm = [...document.body.querySelectorAll('button')].find(
      (b) => b.textContent?.trim() === 'Deny everything' && b.closest('[role="alertdialog"]'),
    )!
    confirm.click()
    await flushPromises()
  }

  it('denies everything once confirmed', async () => {
    fake.reply('reset_grants', null)
    await mountView()
    await denyEverything()
    expect(fake.callsOf('reset_grants')).toHaveLength(1)
    for (const capability of CAPABILITIES) expect(selectedMode(capability.name)).toBe('Deny')
  })

  it('says why denying everything failed and keeps the grants', async () => {
    fake.fail('reset_grants', { code: 'bridge_disconnected', message: 'not connected to the kestrune background service' })
    await mountView()
    await denyEverything()
    expect(wrapper!.get('[role="alert"]').text()).toBe('not connected to the kestrune background service')
    expect(selectedMode('net.fetch')).toBe('Session')
  })

  it('reloads when the service comes back; a failed reload keeps the list, says so and tries again', async () => {
    await mountView()
    expect(fake.callsOf('list_grants')).toHaveLength(1)
    const connection = useConnectionStore()
    connection.setBridgeState('disconnected')
    await nextTick()
    expect(wrapper!.text()).toContain('Service not running')
    expect(usePageStrip().strip.value).toBe('Service not running')

    fake.fail('list_grants', { code: 'bridge_timeout', message: 'the background service did not respond in time' })
    connection.setBridgeState('connected')
    await flushPromises()
    expect(fake.callsOf('list_grants')).toHaveLength(2)
    expect(wrapper!.get('[data-testid="reload-failed"] [role="alert"]').text()).toBe(
      "This computer couldn't list the capabilities just now. Showing what was loaded before.",
    )
    expect(wrapper!.findAll('[data-capability]')).toHaveLength(4)
    expect(usePageStrip().strip.value).toBe('1 allowed · 1 ask · 2 denied')

    fake.reply('list_grants', [])
    await wrapper!.get('[data-testid="reload-failed"] button').trigger('click')
    await flushPromises()
    expect(fake.callsOf('list_grants')).toHaveLength(3)
    expect(wrapper!.find('[data-testid="reload-failed"]').exists()).toBe(false)
    expect(usePageStrip().strip.value).toBe('0 allowed · 0 ask · 4 denied')
  })

  it("shows a first load's failure with the service's own words and nothing else", async () => {
    fake.fail('list_capabilities', { code: 'grants_unreadable', message: 'The grants file is damaged.' })
    await mountView()
    expect(wrapper!.get('[data-testid="reload-failed"] [role="alert"]').text()).toBe('The grants file is damaged.')
    expect(wrapper!.text()).not.toContain('No capabilities in this build.')
  })

  it('clears the strip when left', async () => {
    await mountView()
    wrapper!.unmount()
    wrapper = null
    expect(usePageStrip().strip.value).toBe('')
  })
})

describe('PermissionsView with many capabilities', { timeout: MOUNT_TIMEOUT_MS }, () => {
  const TIERS = ['read_benign', 'read_sensitive', 'mutate', 'irreversible', 'execute']
  const many = Array.from({ length: 1000 }, (_, i) => ({
    name: `cap.${String(i).padStart(4, '0')}`,
    description: `Capability ${i}`,
    risk: TIERS[i % TIERS.length],
    enabled: true,
    disabled_reason: '',
    safe_retry: true,
  }))

  it('draws only rows near the screen while counts, search and the strip cover every capability', async () => {
    fake
      .reply('list_capabilities', many)
      .reply('list_grants', [{ capability: 'cap.0999', mode: 'allow', paths: null, updated_at_unix: 1 }])
    await mountView()
    expect(wrapper!.findAll('.grant-row').length).toBeLessThan(200)
    expect(wrapper!.findAll('section.tier .tier__count').map((c) => c.text())).toEqual(['200', '200', '200', '200', '200'])
    expect(usePageStrip().strip.value).toBe('1 allowed · 0 ask · 999 denied')

    // The one allowed capability sits at the end of its tier, far off screen.
    await wrapper!.findAll('.y-toggle-group-item').find((item) => item.text().startsWith('Allowed'))!.trigger('click')
    expect(wrapper!.findAll('.grant-row').map((r) => r.attributes('data-capability'))).toEqual(['cap.0999'])
    expect(wrapper!.text()).toContain('1 of 1000 shown')
  })

  it('counts and filters without going through a store action per capability', async () => {
    fake.reply('list_capabilities', many).reply('list_grants', [])
    await mountView()
    const actions: string[] = []
    useGrantsStore().$onAction(({ name }) => void actions.push(name))
    await wrapper!.findAll('.y-toggle-group-item').find((item) => item.text().startsWith('Denied'))!.trigger('click')
    expect(wrapper!.findAll('section.tier .tier__count').map((c) => c.text())).toEqual(['200', '200', '200', '200', '200'])
    expect(usePageStrip().strip.value).toBe('0 allowed · 0 ask · 1000 denied')
    expect(actions).toEqual([])
  })

  it('redraws only the row whose grant changed', async () => {
    fake.reply('list_capabilities', many.slice(0, 40)).reply('list_grants', [])
    let drawn: string[] = []
    const countRows = {
      updated(this: { $options: { __name?: string }; $props: { capability?: { name: string } } }) {
        if (this.$options.__name === 'GrantRow') drawn.push(this.$props.capability!.name)
      },
    }
    wrapper = await view.mountSettled(PermissionsView, { global: { mixins: [countRows] } })
    drawn = []
    fake.reply('set_grant', { capability: 'cap.0005', mode: 'ask', paths: null, updated_at_unix: 2 })
    await modeItem('cap.0005', 'Ask').trigger('click')
    await flushPromises()
    expect(selectedMode('cap.0005')).toBe('Ask')
    expect(new Set(drawn)).toEqual(new Set(['cap.0005']))
  })

  it('redraws on a reload only the rows whose records changed', async () => {
    const grants = [{ capability: 'cap.0003', mode: 'ask', paths: null, updated_at_unix: 1 }]
    fake.reply('list_capabilities', many.slice(0, 40)).reply('list_grants', grants)
    let drawn: string[] = []
    const countRows = {
      updated(this: { $options: { __name?: string }; $props: { capability?: { name: string } } }) {
        if (this.$options.__name === 'GrantRow') drawn.push(this.$props.capability!.name)
      },
    }
    wrapper = await view.mountSettled(PermissionsView, { global: { mixins: [countRows] } })
    const reload = async () => {
      drawn = []
      const connection = useConnectionStore()
      connection.setBridgeState('disconnected')
      await flushPromises()
      connection.setBridgeState('connected')
      await flushPromises()
    }
    // The same records in new objects, as every reply brings them.
    fake.reply('list_capabilities', structuredClone(many.slice(0, 40))).reply('list_grants', structuredClone(grants))
    await reload()
    expect(fake.callsOf('list_grants')).toHaveLength(2)
    expect(drawn).toEqual([])

    const changed = many.slice(0, 40).map((capability) => (capability.name === 'cap.0008' ? { ...capability, description: 'Changed' } : capability))
    fake.reply('list_capabilities', changed).reply('list_grants', [{ ...grants[0], mode: 'allow' }])
    await reload()
    expect(new Set(drawn)).toEqual(new Set(['cap.0003', 'cap.0008']))
    expect(row('cap.0008').text()).toContain('Changed')
    expect(selectedMode('cap.0003')).toBe('Allow')
  })
})

describe('GrantRow folders', { timeout: MOUNT_TIMEOUT_MS }, () => {
  it('warns that a scoped capability set to ask without folders is still refused', async () => {
    fake.reply('list_grants', [{ capability: 'fs.read', mode: 'ask', paths: null, updated_at_unix: 0 }])
    await mountView()
    expect(row('fs.read').get('.grant-row__roots').text()).toBe('No folders set — still refused.')
    await row('fs.read').findAll('button').find((b) => b.text() === 'Add folders')!.trigger('click')
    expect(row('fs.read').text()).toContain('None.')
    expect(row('fs.read').findAll('button').some((b) => b.text() === 'Done')).toBe(true)
  })
})

describe('PathScopeEditor', { timeout: MOUNT_TIMEOUT_MS }, () => {
  const roots = (n: number) => Array.from({ length: n }, (_, i) => `/data/folder-${i}`)

  it.each([
    [8, false],
    [9, true],
  ])('with %i folders shows the folder filter: %s', async (count, shown) => {
    const editor = mount(PathScopeEditor, { props: { paths: { roots: roots(count), deny_globs: [] } } })
    expect(editor.find('input[aria-label="Filter folders"]').exists()).toBe(shown)
    if (!shown) return
    expect(editor.get('input[aria-label="Filter folders"]').attributes('placeholder')).toBe('Filter 9 folders')
    await editor.get('input[aria-label="Filter folders"]').setValue('FOLDER-3')
    expect(editor.findAll('.y-chip').map((c) => c.text())).toEqual(['/data/folder-3'])
    await editor.get('input[aria-label="Filter folders"]').setValue('zzz')
    expect(editor.text()).toContain('No folders match “zzz”.')
  })

  it('adds only new, non-blank folders and patterns, and removes them', async () => {
    const editor = mount(PathScopeEditor, { props: { paths: { roots: ['/a'], deny_globs: ['**/*.key'] } } })
    const folder = editor.get('input[aria-label="Folder to allow"]')
    for (const text of ['   ', ' /a ']) {
      await folder.setValue(text)
      await folder.trigger('keydown', { key: 'Enter' })
    }
    expect(editor.emitted('update')).toBeUndefined()
    expect((folder.element as HTMLInputElement).value).toBe('')

    await editor.findAll('button').find((b) => b.text().startsWith('Excluded patterns (1)'))!.trigger('click')
    expect(editor.text()).toContain('Matched after symlinks resolve. Removing one widens the grant.')
    await editor.get('input[aria-label="Pattern to exclude"]').setValue('**/.env')
    await editor.findAll('button').find((b) => b.text() === 'Exclude')!.trigger('click')
    await editor.findAll('.y-chip')[0].find('button[aria-label]')?.trigger('click')
    expect(editor.emitted('update')).toEqual([
      [{ roots: ['/a'], deny_globs: ['**/*.key', '**/.env'] }],
      [{ roots: [], deny_globs: ['**/*.key'] }],
    ])
  })
})
