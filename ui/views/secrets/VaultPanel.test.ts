import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { deferred, flushPromises } from '@/ipc/testing'
import { YSelect } from '@/kit/fields'
import { useViewTests } from '@/views/testing'
import { HEX64, NOW, VAULT_KEPT, VAULT_RUNS } from './fixtures'
import type { MachineSecrets } from './secrets'
import VaultPanel from './VaultPanel.vue'
import { VAULT_TEXT } from './vault'
import { alertText, buttonNamed, checked, click, dialog, dialogTitle, fieldValue, toggle, type } from './testing'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

const MACHINES: MachineSecrets[] = [
  {
    service_id: 'svc-build',
    label: 'Build box',
    programs: [
      { program: 'cat signer', name: 'Signer', local: false, kept: [], asked: [] },
      { program: 'local brackwel', name: 'brackwel', local: true, kept: [], asked: [] },
    ],
  },
  { service_id: 'svc-twin', label: 'Build box', programs: [{ program: 'cat archiver', name: 'Archiver', local: false, kept: [], asked: [] }] },
]

const SECRET = 'vault-value-9000'
const NEWCOMERS = {
  requesters: [
    { added: true, label: 'Build box', code: 'AAA-111' },
    { added: false, label: 'This computer', code: 'old' },
    { added: true, label: 'studio-mac', code: 'BBB-222' },
  ],
}

async function mountPanel(machines = MACHINES) {
  wrapper = view.mount(VaultPanel, { props: { machines } })
  await flushPromises()
  return wrapper
}

async function chooseProgram(id: string) {
  wrapper!.findComponent(YSelect).vm.$emit('update:modelValue', id)
  await flushPromises()
}

async function fillKeepForm() {
  await click('Keep in the vault…')
  await chooseProgram('cat signer')
  await type('Name', 'signing-key')
  await type('Value', SECRET)
}

const codesShown = () =>
  [...(dialog()?.querySelectorAll('.vault-code') ?? [])].map((r) => [...r.children].map((c) => c.textContent).join(' '))

beforeEach(() => {
  fake.reply('vault_status', {}).reply('vault_runs', VAULT_RUNS).reply('vault_kept', VAULT_KEPT)
})

describe('vault panel', { timeout: 30_000 }, () => {
  it('shows what is kept, who may ask, deletions and runs, failed runs muted', async () => {
    await mountPanel()
    const rows = wrapper!.findAll('.vault-row').map((r) => r.text())
    expect(rows[0]).toContain('for signer. May ask: this computer, Build box, and studio-mac.')
    expect(rows[1]).toContain('No one may ask.')
    expect(rows[1]).toContain(`says it was deleted on ${new Date(NOW - 86_400_000).toLocaleDateString()}. Keep it again to use it.`)
    const runs = wrapper!.findAll('.vault-run')
    expect(runs.map((r) => r.attributes('data-failed'))).toEqual([undefined, ''])
    expect(runs[1].text()).toMatch(/^a machine could not run signer in the sealed vault at \d\d:\d\d: it was not allowed$/)
  })

  it('shows only the unreachable text when the vault cannot be reached', async () => {
    fake.fail('vault_kept', { code: 'vault_unreachable', message: '' })
    await mountPanel()
    expect(alertText(wrapper!.element)).toEqual([VAULT_TEXT.unreachable])
    expect(wrapper!.text()).not.toContain('Kept in the vault')
  })

  it('says it is loading until its load has answered and its rows and buttons held their place over a frame, then takes the first click', async () => {
    // Frames run when the test says, and the panel stands where the test puts it.
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (run: FrameRequestCallback) => frames.push(run))
    let top = 300
    const place = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(() => DOMRect.fromRect({ y: top, height: 40 }))
    try {
      const nextFrame = async (movedTo = top) => {
        top = movedTo
        for (const run of frames.splice(0)) run(0)
        await flushPromises()
      }
      // What a reader is told: the status line, and the button once it is there to see.
      const told = () => ({
        status: wrapper!.element.querySelector('[role="status"]')?.textContent?.trim() ?? null,
        keep: [...wrapper!.element.querySelectorAll('button')].some(
          (b) => b.textContent?.trim() === 'Keep in the vault…' && getComputedStyle(b).visibility !== 'hidden',
        ),
      })
      const loading = { status: 'Loading…', keep: false }
      const kept = deferred()
      fake.reply('vault_kept', kept.promise)
      await mountPanel()
      await nextFrame()
      await nextFrame()
      expect(told()).toEqual(loading)
      // Nothing is known yet: no list may say it is empty.
      expect(wrapper!.text()).not.toContain("This computer hasn't kept anything in the vault.")
      expect(wrapper!.text()).not.toContain('No machine on this computer has asked the vault to run anything.')

      kept.resolve(VAULT_KEPT)
      await flushPromises()
      // The lists above draw their rows over the next frames, moving the panel.
      await nextFrame(372)
      expect(told()).toEqual(loading)
      await nextFrame(228)
      expect(told()).toEqual(loading)
      await nextFrame()
      expect(told()).toEqual({ status: null, keep: true })
      await click('Keep in the vault…')
      expect(dialogTitle()).toBe('Keep a secret in the vault')
    } finally {
      place.mockRestore()
      vi.unstubAllGlobals()
    }
  })

  it('offers catalog programs once each, by name, and never a program built on a machine', async () => {
    await mountPanel()
    await click('Keep in the vault…')
    expect(wrapper!.findComponent(YSelect).props('items')).toEqual([
      { value: 'cat archiver', label: 'Archiver' },
      { value: 'cat signer', label: 'Signer' },
    ])
  })

  it('asks to compare the codes of newcomers, then keeps with those codes confirmed', async () => {
    fake.reply('vault_preview', NEWCOMERS).reply('vault_put', { program: 'cat signer', name: 'signing-key', requesters: ['Build box'] })
    await mountPanel()
    await fillKeepForm()
    await toggle('This computer')
    await toggle('Build box') // the first of the two machines with that label
    await type('Computers elsewhere', `studio-mac=${HEX64}\n\n`)
    await click('Keep it in the vault')

    expect(fake.callsOf('vault_preview')[0].args).toEqual({
      program: 'cat signer', name: 'signing-key', allow: ['this-computer', 'svc-build', `studio-mac=${HEX64}`],
    })
    expect(codesShown()).toEqual(['Build box AAA-111', 'studio-mac BBB-222'])
    expect(fake.callsOf('vault_put')).toEqual([])

    await click('Keep it in the vault')
    expect(alertText(dialog()!)).toEqual([VAULT_TEXT.notConfirmed])
    expect(fake.callsOf('vault_put')).toEqual([])

    await toggle('Each code matches what it shows')
    await click('Keep it in the vault')
    expect(fake.callsOf('vault_preview')).toHaveLength(1)
    expect(fake.callsOf('vault_put')[0].args).toEqual({
      program: 'cat signer',
      name: 'signing-key',
      valueB64: btoa(SECRET),
      allow: ['this-computer', 'svc-build', `studio-mac=${HEX64}`],
      confirmed: ['AAA-111', 'BBB-222'],
    })
    expect(dialog()).toBeNull()
  })

  it('ticks machines by id: two machines with one label are two boxes', async () => {
    await mountPanel()
    await click('Keep in the vault…')
    const boxes = () => [...document.querySelectorAll('label.y-checkbox button')].map((b) => b.getAttribute('aria-checked'))
    await toggle('Build box')
    expect(boxes()).toEqual(['false', 'true', 'false'])
  })

  it('keeps at once when the preview lists no newcomer', async () => {
    fake.reply('vault_preview', { requesters: [{ added: false, label: 'This computer', code: 'x' }] }).reply('vault_put', {})
    await mountPanel()
    await fillKeepForm()
    await toggle('This computer')
    await click('Keep it in the vault')
    expect(fake.callsOf('vault_put')[0].args?.confirmed).toEqual([])
  })

  it.each([
    ['unticking a machine', async () => toggle('This computer')],
    ['a new line elsewhere', async () => type('Computers elsewhere', 'laptop')],
    ['a new name', async () => type('Name', 'other-key')],
    ['a new value', async () => type('Value', `${SECRET}!`)],
  ])('drops the codes after %s, and previews again', async (_, change) => {
    fake.reply('vault_preview', NEWCOMERS).reply('vault_put', {})
    await mountPanel()
    await fillKeepForm()
    await toggle('This computer')
    await toggle('Build box')
    await click('Keep it in the vault')
    await toggle('Each code matches what it shows')
    await change()
    expect(codesShown()).toEqual([])
    await click('Keep it in the vault')
    expect(fake.callsOf('vault_put')).toEqual([])
    expect(fake.callsOf('vault_preview')).toHaveLength(2)
    expect(codesShown()).toHaveLength(2)
    expect(checked('Each code matches what it shows')).toBe(false)
  })

  it.each([
    [`mac=${HEX64.slice(1)}`, VAULT_TEXT.nameKeyRule],
    ['', VAULT_TEXT.noRequester],
  ])('refuses requesters %j with its rule before any preview', async (line, rule) => {
    await mountPanel()
    await fillKeepForm()
    await type('Computers elsewhere', line)
    await click('Keep it in the vault')
    expect(alertText(dialog()!)).toEqual([rule])
    expect(fake.callsOf('vault_preview')).toEqual([])
    expect(fieldValue('Value')).toBe('')
  })

  it('empties the value after a failed keep and keeps the dialog open with a sentence', async () => {
    fake.reply('vault_preview', { requesters: [] }).fail('vault_put', { code: 'vault_unreachable', message: '' })
    await mountPanel()
    await fillKeepForm()
    await toggle('This computer')
    await click('Keep it in the vault')
    expect(alertText(dialog()!)).toEqual([VAULT_TEXT.unreachable])
    expect(fieldValue('Value')).toBe('')
  })

  it('changes who may ask, keeping the computers elsewhere nobody touched', async () => {
    fake.reply('vault_preview', { requesters: [] }).reply('vault_allow', VAULT_KEPT.kept[0])
    await mountPanel()
    await click('Change who may ask for signing-key')
    expect(dialogTitle()).toBe('Who may ask for signing-key')
    expect(checked('This computer')).toBe(true)
    expect(fieldValue('Computers elsewhere')).toBe('studio-mac')
    await toggle('This computer')
    await click('Save')
    expect(fake.callsOf('vault_allow')[0].args).toEqual({
      program: 'cat signer', name: 'signing-key', allow: ['svc-build', 'svc-twin', 'studio-mac'], confirmed: [],
    })
    expect(dialog()).toBeNull()
  })

  it('does not preview an empty list in change mode', async () => {
    await mountPanel()
    await click('Change who may ask for gone-key')
    await click('Save')
    expect(alertText(dialog()!)).toEqual([VAULT_TEXT.noRequester])
    expect(fake.callsOf('vault_preview')).toEqual([])
  })
})
