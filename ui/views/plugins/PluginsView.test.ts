import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import { deferred, flushPromises } from '@/ipc/testing'
import { useNavStore } from '@/stores'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { MODELS_TEXT } from '@/views/lending/modelsStore'
import { useViewTests } from '@/views/testing'
import PluginSettingsForm from './PluginSettingsForm.vue'
import PluginsView from './PluginsView.vue'
import { normalizePlugin, usePluginsStore } from './pluginsStore'

// Mounting whole pages is slow on a loaded machine; this bounds a stuck test, it times nothing.
const MOUNT_TIMEOUT_MS = 30_000

const QUILLMAR = {
  id: 'quillmar',
  display_name: 'Quillmar',
  description: 'Notes for agents.',
  state: 'active',
  capabilities: ['plugin.quillmar.notes.read', 'plugin.quillmar', 'net.fetch'],
  settings_schema: [
    { key: 'limit', label: 'Limit', description: 'How many notes', kind: 'integer', min: -5, max: 50, placeholder: '10' },
    { key: 'verbose', label: 'Verbose', description: '', kind: 'boolean', placeholder: 'off' },
    { key: 'greeting', label: 'Greeting', description: '', kind: 'text', placeholder: 'Hi' },
  ],
  settings: { limit: 12, verbose: true, greeting: 'Hello' },
}
const ABACUS = { id: 'abacus', display_name: 'Abacus', description: 'Sums.', state: 'disabled', capabilities: [] }
const BROKEN = { id: 'broken', display_name: 'Broken', description: '', state: { failed: 'missing library' }, capabilities: [] }
const ACTIVE_EMPTY = { id: 'zeta', display_name: 'Zeta', description: '', state: 'running', capabilities: [] }

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

async function mountView() {
  wrapper = await view.mountSettled(PluginsView)
  return wrapper
}
const row = (id: string) => wrapper!.get(`[data-plugin="${id}"]`)
const switchOf = (id: string) => row(id).get('[role="switch"]')

beforeEach(() => {
  fake.reply('get_status', {}).reply('list_plugins', [QUILLMAR, ABACUS, BROKEN, ACTIVE_EMPTY])
  view.reach()
  usePageStrip().clearStrip()
})
afterEach(() => {
  vi.useRealTimers()
})

describe('PluginsView', { timeout: MOUNT_TIMEOUT_MS }, () => {
  it('lists the plug-ins by id with their state, capabilities and the enabled count', async () => {
    await mountView()
    expect(wrapper!.findAll('[data-plugin]').map((r) => r.attributes('data-plugin'))).toEqual([
      'abacus', 'broken', 'quillmar', 'zeta',
    ])
    expect(usePageStrip().strip.value).toBe('3 of 4 enabled')
    expect(row('quillmar').findAll('.plugin-row__capability').map((t) => [t.text(), t.attributes('title')])).toEqual([
      ['notes.read', 'plugin.quillmar.notes.read'],
      ['plugin.quillmar', 'plugin.quillmar'],
      ['net.fetch', 'net.fetch'],
    ])
    expect(row('abacus').get('.wyx-meta--warn').text()).toBe(
      "Capabilities are listed once it's enabled. An empty list here doesn't mean it adds none.",
    )
    expect(row('zeta').text()).toContain('No capabilities.')
    expect(row('broken').get('.y-status-light').text()).toBe('Failed')
    expect(row('broken').text()).toContain('Failed to start: missing library')
    expect(row('abacus').get('.y-status-light').text()).toBe('Off')
    expect(row('abacus').find('.y-collapsible').exists()).toBe(false)
    // The switch is named by the plug-in for assistive technology.
    expect(row('abacus').get('label.y-switch').text()).toBe('Abacus')
  })

  it('switches a plug-in through the service and keeps the record it returns', async () => {
    const held = deferred()
    fake.replyWith('set_plugin_enabled', () => held.promise)
    await mountView()
    await switchOf('abacus').trigger('click')
    expect(fake.callsOf('set_plugin_enabled').map((c) => c.args)).toEqual([{ pluginId: 'abacus', enabled: true }])
    expect(switchOf('abacus').attributes('disabled')).toBeDefined()
    held.resolve({ ...ABACUS, state: 'active', capabilities: ['plugin.abacus.sum'] })
    await flushPromises()
    expect(switchOf('abacus').attributes('aria-checked')).toBe('true')
    expect(row('abacus').get('.plugin-row__capability').text()).toBe('sum')
    expect(usePageStrip().strip.value).toBe('4 of 4 enabled')
  })

  it('shows a failed switch on its row and keeps the state the service holds', async () => {
    fake.fail('set_plugin_enabled', { code: 'plugin_failed', message: 'quillmar could not stop' })
    await mountView()
    await switchOf('quillmar').trigger('click')
    await flushPromises()
    expect(switchOf('quillmar').attributes('aria-checked')).toBe('true')
    expect(switchOf('quillmar').attributes('disabled')).toBeUndefined()
    expect(row('quillmar').get('[role="alert"]').text()).toBe('quillmar could not stop')
  })

  it('flashes a highlighted plug-in for a moment and clears the highlight', async () => {
    vi.useFakeTimers()
    useNavStore().highlightedPlugin = 'quillmar'
    await mountView()
    expect(useNavStore().highlightedPlugin).toBeNull()
    expect(row('quillmar').attributes('data-flashed')).toBeDefined()
    vi.advanceTimersByTime(1000)
    // A newer highlight restarts the time.
    useNavStore().highlightedPlugin = 'quillmar'
    await nextTick()
    vi.advanceTimersByTime(1000)
    await nextTick()
    expect(row('quillmar').attributes('data-flashed')).toBeDefined()
    vi.advanceTimersByTime(600)
    await nextTick()
    expect(row('quillmar').attributes('data-flashed')).toBeUndefined()
  })

  it('draws only plug-ins near the screen, and brings a highlighted one far down the list into view', async () => {
    const many = Array.from({ length: 500 }, (_, i) => ({
      ...ABACUS,
      id: `p${String(i).padStart(3, '0')}`,
      display_name: `Plug-in ${i}`,
      state: i % 2 === 0 ? 'active' : 'disabled',
    }))
    fake.reply('list_plugins', many)
    useNavStore().highlightedPlugin = 'p480'
    await mountView()
    await flushPromises()
    expect(wrapper!.findAll('[data-plugin]').length).toBeLessThan(60)
    expect(row('p480').attributes('data-flashed')).toBeDefined()
    expect(usePageStrip().strip.value).toBe('250 of 500 enabled')
  })

  it('clears a highlight of a plug-in that is not listed and flashes nothing', async () => {
    useNavStore().highlightedPlugin = 'nowhere'
    await mountView()
    expect(useNavStore().highlightedPlugin).toBeNull()
    expect(wrapper!.findAll('[data-flashed]')).toHaveLength(0)
  })

  it('warns about an older service build and opens its settings', async () => {
    fake.reply('get_status', { version: '0.5.14' }).setVersion('0.5.15')
    view.freshStores()
    view.reach()
    fake.reply('daemon_status', { reachable: true })
    await mountView()
    expect(wrapper!.get('.plugins__outdated').text()).toContain('Service is running an older build (v0.5.14).')
    await wrapper!.get('.plugins__outdated button').trigger('click')
    expect(useNavStore().activeTab).toBe('settings')
    expect(useNavStore().settingsSection).toBe('service')
  })

  it('reloads when the service returns; a failed reload keeps the rows, says so in its own words and tries again', async () => {
    await mountView()
    view.reach(false)
    await nextTick()
    expect(wrapper!.text()).toContain('Service not running')
    fake.fail('list_plugins', { code: 'bridge_timeout', message: 'the background service did not respond in time' })
    view.reach()
    await flushPromises()
    expect(wrapper!.get('[data-testid="reload-failed"] [role="alert"]').text()).toBe(
      "This computer couldn't list the plug-ins just now. Showing what was loaded before.",
    )
    expect(wrapper!.findAll('[data-plugin]')).toHaveLength(4)

    fake.reply('list_plugins', [QUILLMAR])
    await wrapper!.get('[data-testid="reload-failed"] button').trigger('click')
    await flushPromises()
    expect(wrapper!.find('[data-testid="reload-failed"]').exists()).toBe(false)
    expect(wrapper!.findAll('[data-plugin]')).toHaveLength(1)
  })

  it("shows a first load's failure alone, in the service's words", async () => {
    fake.fail('list_plugins', { code: 'plugins_unreadable', message: 'The plug-in folder is unreadable.' })
    await mountView()
    expect(wrapper!.get('[data-testid="reload-failed"] [role="alert"]').text()).toBe('The plug-in folder is unreadable.')
    expect(wrapper!.text()).not.toContain('No plug-ins in this build.')
  })
})

describe('PluginSettingsForm', { timeout: MOUNT_TIMEOUT_MS }, () => {
  function mountForm(record: Record<string, unknown> = QUILLMAR) {
    const plugin = normalizePlugin(record)
    usePluginsStore().plugins = new Map([[plugin.id, plugin]])
    return view.mount(PluginSettingsForm, { props: { plugin } })
  }
  const field = (form: VueWrapper, key: string) => form.get(`[data-key="${key}"]`)
  const button = (form: VueWrapper, label: string) => form.findAll('button').find((b) => b.text() === label)

  it('marks changed fields, refuses bad integers and sends only what changed', async () => {
    fake.replyWith('configure_plugin', (args) => ({
      ...QUILLMAR,
      settings: { ...QUILLMAR.settings, ...(args!.settings as object), limit: null },
    }))
    const form = mountForm()
    expect(button(form, 'Save')!.attributes('aria-disabled')).toBe('true')
    expect(button(form, 'Discard changes')).toBeUndefined()

    const limit = field(form, 'limit').get('input')
    await limit.setValue('12a')
    expect(field(form, 'limit').classes()).toContain('is-dirty')
    expect(field(form, 'limit').text()).toContain('must be a whole number')
    expect(button(form, 'Save')!.attributes('aria-disabled')).toBe('true')
    await form.get('form').trigger('submit')
    expect(fake.callsOf('configure_plugin')).toHaveLength(0)

    await limit.setValue('')
    await field(form, 'greeting').get('input').setValue('  Howdy ')
    expect(field(form, 'verbose').classes()).not.toContain('is-dirty')
    await button(form, 'Save')!.trigger('click')
    await form.get('form').trigger('submit')
    await flushPromises()
    expect(fake.callsOf('configure_plugin').map((c) => c.args)).toEqual([
      { pluginId: 'quillmar', settings: { limit: null, greeting: 'Howdy' } },
    ])
    // The row hands the form the record the service returned, which the draft now reads.
    await form.setProps({ plugin: usePluginsStore().plugins.get('quillmar') })
    expect((field(form, 'limit').get('input').element as HTMLInputElement).value).toBe('')
    expect(form.text()).toContain('Saved.')
    expect(form.findAll('.is-dirty')).toHaveLength(0)
    form.unmount()
  })

  it('keeps the draft and shows the message when a save fails; discarding restores the record', async () => {
    fake.fail('configure_plugin', { code: 'invalid_settings', message: 'limit is out of range' })
    const form = mountForm()
    await field(form, 'limit').get('input').setValue('-5')
    await field(form, 'verbose').get('[role="switch"]').trigger('click')
    expect(field(form, 'verbose').text()).toContain('Off (default: off)')
    await form.get('form').trigger('submit')
    await flushPromises()
    expect(fake.callsOf('configure_plugin')[0].args).toEqual({ pluginId: 'quillmar', settings: { limit: -5, verbose: false } })
    expect(form.get('[role="alert"]').text()).toBe('limit is out of range')
    expect((field(form, 'limit').get('input').element as HTMLInputElement).value).toBe('-5')

    await button(form, 'Discard changes')!.trigger('click')
    expect((field(form, 'limit').get('input').element as HTMLInputElement).value).toBe('12')
    expect(field(form, 'verbose').text()).toContain('On')
    expect(form.find('[role="alert"]').exists()).toBe(false)
    form.unmount()
  })

  it('loads the kept models for a model field and offers them', async () => {
    const held = deferred()
    fake.replyWith('models_list', () => held.promise)
    const form = mountForm({
      ...QUILLMAR,
      settings_schema: [{ key: 'model', label: 'Model', description: '', kind: 'model', placeholder: 'small' }],
      settings: { model: 'tiny' },
    })
    await flushPromises()
    expect(fake.callsOf('models_list')).toHaveLength(1)
    expect(form.text()).toContain('Loading models')
    held.resolve({ resident: [] })
    await flushPromises()
    expect(form.text()).toContain('No models on this computer')
    expect((form.get('input').element as HTMLInputElement).value).toBe('tiny')
    form.unmount()
  })

  it('says why the kept models could not be listed, not that there are none', async () => {
    fake.fail('models_list', { code: 'bridge_timeout', message: 'late' })
    const form = mountForm({
      ...QUILLMAR,
      settings_schema: [{ key: 'model', label: 'Model', description: '', kind: 'model', placeholder: 'small' }],
      settings: { model: 'tiny' },
    })
    await flushPromises()
    expect(form.text()).not.toContain('No models on this computer')
    expect(form.text()).toContain(MODELS_TEXT.loadTimedOut)
    form.unmount()
  })
})
