import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { flushPromises } from '@/ipc/testing'
import { useViewTests } from '@/views/testing'
import { KEEPER_AUDIT, KEEPER_STATE, NOW } from './fixtures'
import KeeperPanel from './KeeperPanel.vue'
import { KEEPER_TEXT } from './keeper'
import { alertText, click, dialog, dialogTitle, type } from './testing'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

async function mountPanel() {
  wrapper = view.mount(KeeperPanel)
  await flushPromises()
  return wrapper
}

const rows = () =>
  wrapper!.findAll('.keeper-row').map((r) => [...r.element.children].map((c) => c.textContent?.trim()).join(' | '))

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(NOW)
  fake.reply('keeper_state', KEEPER_STATE).reply('keeper_audit', KEEPER_AUDIT)
})
afterEach(() => {
  vi.useRealTimers()
})

describe('keeper panel', { timeout: 30_000 }, () => {
  it('shows keys, permissions, stopped programs and who used the keys', async () => {
    await mountPanel()
    expect(wrapper!.text()).toContain('Keep your keys for programs on other computers')
    expect(rows()).toEqual([
      'release-signing | Signing (Ed25519), made just now | Remove',
      'brackwel on Laptop | may sign with release-signing, once | Take back',
      'signer on Studio | may make message codes with hmac-1, for 2 more minutes | Take back',
      'noisy on Old box | refused without asking you | Ask me again',
      'Refused | brackwel on Laptop (you) asked to sign with release-signing, 2 minutes ago | Allow…',
      'Refused, many times | Refused 40 times., just now',
    ])
  })

  it('makes a key with a trimmed name, and refuses a bad one before sending', async () => {
    fake.reply('keeper_key_create', {})
    await mountPanel()
    await click('Make a key…')
    expect(dialogTitle()).toBe('Make a key')
    await type('Name', 'Release')
    await click('Make it')
    expect(alertText(dialog()!)).toEqual([KEEPER_TEXT.keyNameRule])
    expect(fake.callsOf('keeper_key_create')).toEqual([])

    await type('Name', '  nightly  ')
    await click('Make it')
    expect(fake.callsOf('keeper_key_create')[0].args).toEqual({ name: 'nightly', kind: 'ed25519' })
    expect(dialog()).toBeNull()
  })

  it.each([
    ['Allow once', true],
    ['Allow for 30 days', false],
  ])('allows a refused request afterwards with %j, showing the service\'s texts as text', async (button, once) => {
    fake.reply('keeper_allow', {})
    await mountPanel()
    await click('Allow brackwel on Laptop…')
    expect(dialogTitle()).toBe('Let <b>brackwel</b> sign?')
    expect(dialog()!.querySelector('b')).toBeNull()
    expect(dialog()!.textContent).toContain('You can take it back.')
    expect(dialog()!.textContent).toContain('It will be asked about again.')
    await click(button)
    expect(fake.callsOf('keeper_allow')[0].args).toEqual({ id: 'h-1', once })
    expect(dialog()).toBeNull()
  })

  it('keeps the allow dialog open with the failure as a sentence', async () => {
    fake.fail('keeper_allow', { code: 'keeper_stale', message: 'that request is too old' })
    await mountPanel()
    await click('Allow brackwel on Laptop…')
    await click('Allow once')
    expect(dialog()).not.toBeNull()
    expect(alertText(dialog()!)).toEqual(['That request is too old.'])
  })

  it('takes back, asks again, switches and removes keys', async () => {
    fake.reply('keeper_revoke', {}).reply('keeper_unstop', {}).reply('keeper_key_remove', {}).reply('keeper_set', { ...KEEPER_STATE, enabled: false })
    await mountPanel()
    await click('Take back what signer on Studio may do')
    await click('Ask me again')
    expect(fake.callsOf('keeper_revoke')[0].args).toEqual({ id: 'g-2' })
    expect(fake.callsOf('keeper_unstop')[0].args).toEqual({ program: 'local noisy', machine: 'm-9' })

    await click('Remove release-signing')
    expect(dialogTitle()).toBe('Remove release-signing?')
    await click('Remove')
    expect(fake.callsOf('keeper_key_remove')[0].args).toEqual({ name: 'release-signing' })

    wrapper!.get('[role="switch"]').element.dispatchEvent(new MouseEvent('click', { bubbles: true }))
    await flushPromises()
    expect(fake.callsOf('keeper_set')[0].args).toEqual({ enabled: false })
  })

  it('shows only the load failure when the keeper cannot be read', async () => {
    fake.fail('keeper_state', { code: 'bridge_timeout', message: 'slow' })
    await mountPanel()
    expect(alertText(wrapper!.element)).toEqual([KEEPER_TEXT.loadFailed])
    expect(wrapper!.text()).not.toContain('Keys')
  })
})
