import { beforeEach, describe, expect, it } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { flushPromises } from '@/ipc/testing'
import { useConnectionStore, useNavStore } from '@/stores'
import { useViewTests } from '@/views/testing'
import DeviceResetPanel from './DeviceResetPanel.vue'
import { useDeenrollStore } from './deenroll'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper

async function mountPanel(tone?: 'danger' | 'recovery') {
  wrapper = await view.mountSettled(DeviceResetPanel, { props: tone ? { tone } : {} })
  return wrapper
}

const dialog = () => document.querySelector<HTMLElement>('.y-alert-dialog')
const dialogButton = (label: string) =>
  [...(dialog()?.querySelectorAll('button') ?? [])].find((b) => b.textContent?.trim() === label)
const button = (label: string) => wrapper.findAll('button').find((b) => b.text() === label)

function connected(status: Record<string, unknown>) {
  const connection = useConnectionStore()
  connection.bridgeState = 'connected'
  connection.status = { ops: ['status', 'deenroll'], ...status }
}

beforeEach(() => {
  fake.reply('get_status', { enrolled: false })
})

describe('DeviceResetPanel', () => {
  it.each([
    [
      'danger',
      'home.kelmar.example',
      ['Remove this computer', 'Deletes its identity and grants here and removes it from home.kelmar.example.'],
      ['Remove this computer?', 'Removes it from home.kelmar.example and deletes its identity, grants and activity history here. Enrolling again needs a new pairing code.', 'Remove'],
    ],
    [
      'recovery',
      null,
      ['Reset this computer', "your Kelmar no longer accepts this computer's credentials. Clear them to enroll again."],
      ['Reset this computer?', 'Clears its identity, grants and activity history here so it can be enrolled again.', 'Reset'],
    ],
  ] as const)('speaks for the %s tone (Kelmar %s)', async (tone, hub, card, confirmation) => {
    if (hub) connected({ hub_root_domain: hub })
    await mountPanel(tone)
    expect(wrapper.classes()).toContain(`card--${tone}`)
    expect([wrapper.get('h3').text(), wrapper.get('.reset__body').text()]).toEqual(card)
    const action = wrapper.get('[data-action="reset"]')
    expect(action.text()).toBe(card[0])
    expect(action.attributes('data-variant')).toBe(tone === 'recovery' ? 'solid' : 'outline')

    await action.trigger('click')
    await flushPromises()
    expect([
      dialog()?.querySelector('h2')?.textContent,
      dialog()?.querySelector('.y-overlay-description')?.textContent,
      dialog()?.querySelector('.y-alert-dialog__confirm')?.textContent?.trim(),
    ]).toEqual(confirmation)
  })

  it('cancels when the confirmation is dismissed, and resets on confirm', async () => {
    fake.reply('deenroll_device', { service_stopping: false, server_revoked: true, keychain_warning: 'Keychain entry left behind.' })
    await mountPanel()
    const reset = useDeenrollStore()
    await wrapper.get('[data-action="reset"]').trigger('click')
    await flushPromises()
    dialogButton('Cancel')!.click()
    await flushPromises()
    expect(reset.state).toBe('idle')
    expect(fake.callsOf('deenroll_device')).toHaveLength(0)

    await wrapper.get('[data-action="reset"]').trigger('click')
    await flushPromises()
    dialogButton('Remove')!.click()
    await flushPromises()
    expect(fake.callsOf('deenroll_device').map((c) => c.args)).toEqual([{ force: false }])
    const done = wrapper.get('[data-line="done"]')
    expect(done.text()).toContain('Cleared. Enroll again with a new pairing code.')
    expect(done.text()).toContain('Keychain entry left behind.')
    await button('Dismiss')!.trigger('click')
    expect(reset.state).toBe('idle')
    expect(wrapper.find('[data-action="reset"]').exists()).toBe(true)
  })

  it('offers "remove anyway" when the Kelmar is unreachable, and the forced reset names the orphaned entry', async () => {
    fake.fail('deenroll_device', { code: 'deenroll_server_unreachable', message: 'Could not reach home.kelmar.example.' })
    await mountPanel()
    await useDeenrollStore().submit(false)
    await flushPromises()
    expect(wrapper.get('[data-line="error"]').text()).toBe('Could not reach home.kelmar.example.')
    expect(button('Try again')).toBeDefined()

    fake.reply('deenroll_device', { service_stopping: false, server_revoked: false, server_detail: 'The Kelmar still lists this computer.' })
    await button('Remove from this computer anyway')!.trigger('click')
    await flushPromises()
    expect(fake.callsOf('deenroll_device').map((c) => c.args)).toEqual([{ force: false }, { force: true }])
    expect(wrapper.get('[data-line="done"]').text()).toContain('The Kelmar still lists this computer.')
  })

  it('shows no forced reset for other failures', async () => {
    fake.fail('deenroll_device', { code: 'io', message: 'disk full' })
    await mountPanel()
    await useDeenrollStore().submit(false)
    await flushPromises()
    expect(wrapper.get('[data-line="error"]').text()).toBe('disk full')
    expect(button('Remove from this computer anyway')).toBeUndefined()
  })

  it('sends the user to the service settings when the running service cannot reset', async () => {
    connected({ ops: ['status'], version: '0.4.0' })
    await mountPanel()
    expect(wrapper.get('[data-notice="outdated"]').text()).toContain("The running service (0.4.0) can't do this.")
    expect(wrapper.find('[data-action="reset"]').exists()).toBe(false)
    await button('Open service settings')!.trigger('click')
    const nav = useNavStore()
    expect([nav.activeTab, nav.settingsSection]).toEqual(['settings', 'service'])
  })
})
