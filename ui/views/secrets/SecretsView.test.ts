import { beforeEach, describe, expect, it } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { flushPromises } from '@/ipc/testing'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { useViewTests } from '@/views/testing'
import { KEEPER_AUDIT, KEEPER_STATE, OVERVIEW, VAULT_KEPT, VAULT_RUNS } from './fixtures'
import SecretsView from './SecretsView.vue'
import { SECRETS_TEXT } from './secrets'
import { alertText, buttonNamed, click, dialog, dialogTitle, fieldValue, type } from './testing'

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null
const { strip } = usePageStrip()

const SECRET = 'hunter2-correct-horse'

async function connect(reachable = true) {
  view.reach(reachable)
  await flushPromises()
}

async function mountView() {
  wrapper = await view.mountSettled(SecretsView)
  return wrapper
}

const text = () => wrapper!.text()

beforeEach(() => {
  fake
    .reply('get_status', { hub_root_domain: 'home.kelmar.example' })
    .reply('secrets_overview', OVERVIEW)
    .reply('keeper_state', KEEPER_STATE)
    .reply('keeper_audit', KEEPER_AUDIT)
    .reply('vault_status', {})
    .reply('vault_runs', VAULT_RUNS)
    .reply('vault_kept', VAULT_KEPT)
})

// Whole-page mounts are slow on a busy machine; the default 5 s is too tight for them.
describe('Secrets page', { timeout: 30_000 }, () => {
  it('draws a screenful of each long list and still counts every secret', async () => {
    const many = (n: number, make: (i: number) => object) => Array.from({ length: n }, (_, i) => make(i))
    fake
      .reply('secrets_overview', {
        ...OVERVIEW,
        machines: [{ ...OVERVIEW.machines[0], programs: many(1000, (i) => ({ program: `p${i}`, name: `Tool ${i}`, local: false, kept: [{ name: `k${i}`, set_unix_ms: 1 }] })) }],
        gone: [{ service_id: 'b7c8d9e0f1a2b3c4', programs: many(500, (i) => ({ program: `g${i}`, name: `Old ${i}`, kept: [{ name: 'a', set_unix_ms: 1 }, { name: 'b', set_unix_ms: 1 }] })) }],
      })
      .reply('keeper_state', { ...KEEPER_STATE, keys: many(1000, (i) => ({ name: `key-${i}`, kind: 'ed25519', created_unix_ms: 1 })) })
      .reply('vault_kept', { kept: many(1000, (i) => ({ program: 'cat signer', name: `vault-${i}`, requesters: [] })) })
    await connect()
    await mountView()
    const drawn = (selector: string) => wrapper!.findAll(selector).length
    expect(drawn('.program-block')).toBeGreaterThan(0)
    expect(drawn('.program-block')).toBeLessThan(100)
    expect(drawn('.departed .secret-row')).toBeGreaterThan(0)
    expect(drawn('.departed .secret-row')).toBeLessThan(100)
    expect(drawn('.keeper-row')).toBeLessThan(100)
    expect(drawn('.vault-row')).toBeLessThan(100)
    // The count is over every secret, drawn or not: 1,000 on the machine, 1,000 departed, 1 for oxq.
    expect(strip.value).toBe('2001 secrets kept')
  })

  it('shows where secrets are kept, every machine, departed machine and oxq program, and the count in the strip', async () => {
    await connect()
    await mountView()
    expect(text()).toContain('Kept in the login keyring.')
    expect(wrapper!.get('code').text()).toBe('4F2A-19C0')
    const panels = wrapper!.findAll('.y-panel__title').map((t) => t.text())
    expect(panels).toEqual([
      "Where they're kept",
      'Build box',
      'Machines no longer on this computer',
      'Programs you run with oxq on this computer',
      'Keep keys for programs on other computers',
      'The sealed vault',
    ])
    expect(text()).toContain('From the catalog')
    expect(text()).toContain('Built on that machine')
    expect(text()).toContain('Asked for, not set yet')
    expect(text()).toContain('b7c8d9e0')
    expect(text()).not.toContain('b7c8d9e0f1')
    buttonNamed('Remove what machine b7c8d9e0 kept here')
    buttonNamed('Set deploy-key for Signer on Build box')
    buttonNamed('Remove key from mytool')
    expect(strip.value).toBe('3 secrets kept')
    wrapper!.unmount()
    wrapper = null
    expect(strip.value).toBe('')
  })

  it('keeps a secret: the exact arguments, an emptied field, and the value nowhere in the stores', async () => {
    fake.reply('secrets_put', null)
    await connect()
    await mountView()
    await click('Set api-token again for Signer on Build box')
    expect(dialogTitle()).toBe('Set api-token again for Signer')
    expect(fieldValue('Name')).toBe('api-token')
    await type('Value', SECRET)
    expect(JSON.stringify(view.pinia.state.value)).not.toContain(SECRET)
    await click('Keep it')

    expect(fake.callsOf('secrets_put').map((c) => c.args)).toEqual([
      { target: 'machine', serviceId: 'svc-aaaa1111-2222', program: 'cat-signer', name: 'api-token', valueB64: btoa(SECRET) },
    ])
    expect(dialog()).toBeNull()
    expect(fake.callsOf('secrets_overview')).toHaveLength(2)
    expect(JSON.stringify(view.pinia.state.value)).not.toContain(SECRET)
  })

  it('keeps a failed attempt open with its message and an empty value field', async () => {
    fake.fail('secrets_put', { code: 'secrets_locked', message: 'the secret store is locked' })
    await connect()
    await mountView()
    await click('Keep another secret for Signer on Build box')
    await type('Name', ' db-pass ')
    await type('Value', SECRET)
    await click('Keep it')
    expect(fake.callsOf('secrets_put')[0].args?.name).toBe('db-pass')
    expect(alertText(dialog()!)).toEqual(['The secret store is locked.'])
    expect(fieldValue('Value')).toBe('')

    // A broken rule sends nothing and empties the field all the same.
    await type('Name', 'DB')
    await type('Value', SECRET)
    await click('Keep it')
    expect(fake.callsOf('secrets_put')).toHaveLength(1)
    expect(alertText(dialog()!)).toEqual([SECRETS_TEXT.nameRule])
    expect(fieldValue('Value')).toBe('')
  })

  it('names a program for oxq and refuses a name with a space', async () => {
    fake.reply('secrets_put', null)
    await connect()
    await mountView()
    await click('Keep a secret for a program…')
    expect(dialogTitle()).toBe('Keep a secret for a program you run with oxq')
    await type('Program', 'my tool')
    await type('Name', 'token')
    await click('Keep it')
    expect(alertText(dialog()!)).toEqual([SECRETS_TEXT.programNameRule])
    expect(fake.callsOf('secrets_put')).toEqual([])

    await type('Program', ' mytool ')
    await click('Keep it')
    expect(fake.callsOf('secrets_put')[0].args).toEqual({
      target: 'oxq', serviceId: null, program: 'local mytool', name: 'token', valueB64: '',
    })
  })

  it('warns about a program built on the machine', async () => {
    await connect()
    await mountView()
    await click('Keep another secret for brackwel on Build box')
    expect(dialog()!.textContent).toContain('Programs called brackwel that you build with oxq on that machine can read')
  })

  it('removes a secret and what a departed machine left, after asking', async () => {
    fake.reply('secrets_remove', null).reply('secrets_forget', null)
    await connect()
    await mountView()
    await click('Remove api-token from Signer on Build box')
    expect(dialogTitle()).toBe('Remove api-token from Signer?')
    await click('Remove')
    expect(fake.callsOf('secrets_remove')[0].args).toEqual({
      target: 'machine', serviceId: 'svc-aaaa1111-2222', program: 'cat-signer', name: 'api-token',
    })
    expect(dialog()).toBeNull()

    await click('Remove what machine b7c8d9e0 kept here')
    expect(dialogTitle()).toBe('Remove what this machine kept here?')
    await click('Remove')
    expect(fake.callsOf('secrets_forget')[0].args).toEqual({ serviceId: 'b7c8d9e0f1a2b3c4' })
  })

  it('offers to try again, and to start over only when the store allows it', async () => {
    const locked = { ...OVERVIEW, store: { ...OVERVIEW.store, state: 'unavailable', problem: 'the keyring is locked', can_start_over: false } }
    fake.reply('secrets_overview', locked).reply('secrets_retry', null)
    await connect()
    await mountView()
    expect(alertText()).toContain('Right now: the keyring is locked.')
    expect(() => buttonNamed('Start again…')).toThrow()
    await click('Try again')
    expect(fake.callsOf('secrets_retry')).toHaveLength(1)
    expect(fake.callsOf('secrets_overview')).toHaveLength(2)

    fake.reply('secrets_overview', {
      ...locked,
      store: { ...locked.store, problem: 'The login keyring is locked.', can_start_over: true },
    }).reply('secrets_start_over', null)
    await click('Refresh')
    expect(alertText()).toContain('Right now: The login keyring is locked.')
    expect(alertText()).not.toContain('locked..')
    await click('Start again…')
    expect(dialogTitle()).toBe('Start again with no secrets?')
    await click('Start again')
    expect(fake.callsOf('secrets_start_over')).toHaveLength(1)
  })

  it.each([
    [{ code: 'not_enrolled', message: 'x' }, 'Not set up yet'],
    [{ code: 'bridge_timeout', message: 'x' }, SECRETS_TEXT.loadFailed],
  ])('a list failing with %j shows %j and still shows the keeper and the vault', async (failure, shown) => {
    fake.fail('secrets_overview', failure)
    await connect()
    await mountView()
    expect(text()).toContain(shown)
    expect(text()).toContain('Keep keys for programs on other computers')
    expect(text()).toContain('The sealed vault')
    expect(text()).toContain('release-signing')
    expect(text()).toContain('signing-key')
    expect(strip.value).toBe('')
  })

  it('shows the service-down state while unreachable, and reloads all three when the service is back', async () => {
    await connect()
    await mountView()
    const loads = () => ['secrets_overview', 'keeper_state', 'vault_kept'].map((cmd) => fake.callsOf(cmd).length)
    expect(loads()).toEqual([1, 1, 1])

    await connect(false)
    expect(text()).toContain('Service not running')
    expect(text()).not.toContain('The sealed vault')
    expect(strip.value).toBe('Service not running')

    await connect(true)
    expect(loads()).toEqual([2, 2, 2])
    expect(text()).toContain('The sealed vault')
  })

  it('does not load while the service is away when the page opens', async () => {
    await connect(false)
    await mountView()
    expect(fake.callsOf('secrets_overview')).toEqual([])
    expect(() => buttonNamed('Refresh')).toThrow()
  })
})
