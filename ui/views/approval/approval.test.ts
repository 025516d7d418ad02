import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { DOMWrapper, VueWrapper } from '@vue/test-utils'
import { EVENTS } from '@/ipc'
import { deferred, flushPromises } from '@/ipc/testing'
import { PENDING_LIMIT } from '@/stores/queues'
import AppStrip from '@/pages/index/AppStrip.vue'
import { useViewTests } from '@/views/testing'
import ApprovalApp from './ApprovalApp.vue'

const NOW = 1_700_000_000_000

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

const approval = (id: string, extra: Record<string, unknown> = {}) => ({
  invocation_id: id,
  capability: 'fs.read',
  description: 'Read the project notes',
  risk: 'read_sensitive',
  params_summary: '~/notes.txt',
  allow_remember: true,
  prompt_timeout_seconds: 65,
  attribution: { origin: 'agent', actor_name: 'Helper', surface: 'chat', stated_reason: 'to answer a question' },
  ...extra,
})
const signIn = (id: string, extra: Record<string, unknown> = {}) => ({
  sign_in_id: id,
  choices: [7, 42, 3],
  browser: 'Firefox on Linux',
  ip_address: '203.0.113.9',
  signing_in_to: 'kelmar.example',
  expires_in_ms: 60_000,
  ...extra,
})
const hostAction = (id: string, extra: Record<string, unknown> = {}) => ({
  request_id: id,
  action: 'free_model_space',
  note: '',
  prompt_timeout_seconds: 60,
  ...extra,
})
const keeper = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  title: 'Use your signing key?',
  body: 'deploy-bot wants to sign a release.',
  reassurance: 'The key never leaves this computer.',
  preview: 'line one\nline two',
  show_label: 'Show what it signs',
  stop_label: 'Stop deploy-bot asking',
  timeout_seconds: 60,
  ...extra,
})

interface Lists {
  approvals?: unknown[]
  hostActions?: unknown[]
  signIns?: unknown[]
  keeper?: unknown[]
}

async function mountWith(lists: Lists = {}, bridge = 'connected') {
  fake
    .reply('get_bridge_state', { state: bridge })
    .reply('list_pending_approvals', lists.approvals ?? [])
    .reply('list_pending_host_actions', lists.hostActions ?? [])
    .reply('list_pending_sign_ins', lists.signIns ?? [])
    .reply('list_pending_keeper_requests', lists.keeper ?? [])
    .replyWith('get_status', () => new Promise(() => {}))
    .reply('close_approval_window', true)
  wrapper = view.mount(ApprovalApp)
  await settled()
  return wrapper
}

// Until the cards' code has loaded too.
async function settled() {
  await flushPromises()
  await vi.dynamicImportSettled()
  await flushPromises()
}

const w = () => wrapper!
const button = (text: string): DOMWrapper<HTMLButtonElement> => {
  const found = w()
    .findAll('button')
    .find((b) => b.text() === text)
  if (!found) throw new Error(`no button "${text}" in: ${w().findAll('button').map((b) => b.text()).join(' | ')}`)
  return found as DOMWrapper<HTMLButtonElement>
}
const buttonTexts = () => w().findAll('.req__footer button').map((b) => b.text())
const disabled = (b: DOMWrapper<Element>) => b.attributes('aria-disabled') === 'true'
const counter = () => w().find('[data-testid="waiting"]')

async function click(text: string) {
  await button(text).trigger('click')
  await flushPromises()
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] })
})
afterEach(() => {
  vi.useRealTimers()
})

describe('the approval window frame', () => {
  it('draws no frame while hidden with nothing waiting, and draws when shown or when a request comes', async () => {
    const visibility = Object.getOwnPropertyDescriptor(document, 'visibilityState')
    const setVisibility = (state: string) => {
      Object.defineProperty(document, 'visibilityState', { value: state, configurable: true })
      document.dispatchEvent(new Event('visibilitychange'))
    }
    try {
      setVisibility('hidden')
      await mountWith()
      // Hidden with nothing waiting: no frame, yet the event path and its start-up reads run.
      expect(w().find('.approval-app').exists()).toBe(false)
      expect(fake.callsOf('list_pending_approvals')).toHaveLength(1)
      setVisibility('visible')
      await settled()
      expect(w().text()).toContain('Nothing waiting.')

      wrapper!.unmount()
      setVisibility('hidden')
      await mountWith()
      fake.emit(EVENTS.approvalRequest, approval('a'))
      await settled()
      expect(w().find('[data-kind="approval"]').exists()).toBe(true)
    } finally {
      if (visibility) Object.defineProperty(document, 'visibilityState', visibility)
      else delete (document as { visibilityState?: string }).visibilityState
    }
  })

  it('counts the queue in front and shows the approval first', async () => {
    fake.reply('respond_approval', { invocation_id: 'a', accepted: true })
    await mountWith({ approvals: [approval('a')], signIns: [signIn('s'), signIn('t')], keeper: [keeper('k')] })
    expect(counter().text()).toBe('1 of 1 waiting')
    expect(w().find('[data-kind="approval"]').exists()).toBe(true)

    await click('Allow once')
    expect(counter().text()).toBe('1 of 2 waiting')
    expect(w().find('[data-kind="sign-in"]').exists()).toBe(true)
    expect(document.activeElement).toBe(button("It wasn't me").element)
  })

  it("counts no more than the program keeps, and what the main window's strip counts", async () => {
    await mountWith({ signIns: [signIn('s')], hostActions: [hostAction('h')] })
    // The main window's strip over the same queues (each window fills its own from the same events).
    const strip = view.mount(AppStrip, { attachTo: null })
    for (let i = 0; i < PENDING_LIMIT + 300; i++) {
      fake.emit(EVENTS.approvalRequest, approval(`r${i}`))
      if (i % 7 === 0) fake.emit(EVENTS.approvalRequest, approval(`r${i}`))
      if (i % 11 === 0) fake.emit(EVENTS.approvalResolved, { invocation_id: `r${i - 5}` })
    }
    await flushPromises()
    const shown = Number(/^1 of (\d+) waiting$/.exec(counter().text())?.[1])
    expect(shown).toBeLessThanOrEqual(PENDING_LIMIT)
    expect(strip.text()).toContain(`${shown} requests waiting`)
    strip.unmount()
  })

  it('asks once to close the window for a burst of resolved events', async () => {
    await mountWith({ approvals: [approval('a')] })
    for (let i = 0; i < 200; i++) fake.emit(EVENTS.approvalResolved, { invocation_id: i === 0 ? 'a' : `gone-${i}` })
    await flushPromises()
    expect(w().text()).toContain('Nothing waiting.')
    expect(fake.callsOf('close_approval_window')).toHaveLength(1)
  })

  it('replaces everything by the bridge-down line and brings the cards back on reconnect', async () => {
    await mountWith({ approvals: [approval('a')] })
    fake.emit(EVENTS.bridgeState, { state: 'disconnected', detail: null })
    await flushPromises()
    expect(w().text()).toContain("Lost connection to the service — can't answer this now.")
    expect(w().find('.req').exists()).toBe(false)
    expect(counter().exists()).toBe(false)

    fake.emit(EVENTS.bridgeState, { state: 'connected', detail: null })
    await flushPromises()
    expect(w().find('[data-kind="approval"]').exists()).toBe(true)
  })

  it('says nothing waits, and asks to close the window once the service settles the last request', async () => {
    await mountWith({ approvals: [approval('a')], hostActions: [hostAction('h')] })
    fake.emit(EVENTS.approvalResolved, { invocation_id: 'a' })
    await flushPromises()
    expect(fake.callsOf('close_approval_window')).toEqual([])
    fake.emit(EVENTS.hostActionResolved, { request_id: 'h' })
    await flushPromises()
    expect(w().text()).toContain('Nothing waiting.')
    expect(fake.callsOf('close_approval_window')).toHaveLength(1)
  })
})

describe('the approval card', () => {
  it('draws the request: risk, who wants what, parameters, attribution, and focuses "Deny"', async () => {
    const params = 'p'.repeat(100) + 'q'.repeat(100)
    await mountWith({ approvals: [approval('a', { params_summary: params })] })
    expect(w().get('.req__eyebrow').text()).toBe('Reads your things')
    expect(w().get('.req__headline').text()).toBe('chat wants to use fs.read')
    expect(w().text()).toContain('Read the project notes')
    expect(w().get('[aria-label="Parameters"]').text()).toBe(`${'p'.repeat(80)}…${'q'.repeat(79)}`)
    expect(w().get('.claim__actor').text()).toBe('Helper')
    expect(buttonTexts()).toEqual(['Deny', 'Allow once', 'Allow this session'])
    expect(document.activeElement).toBe(button('Deny').element)
  })

  it('shows texts from the service cleaned and as text', async () => {
    await mountWith({
      approvals: [
        approval('a', {
          description: 'Read \u202Etxt.exe <img src=x onerror=alert(1)>',
          params_summary: 'path=\u200B/etc/\u2066passwd',
          attribution: { origin: 'agent', actor_name: 'He\u200Blper', surface: 'ch\u202Eat', stated_reason: '' },
        }),
      ],
    })
    expect(w().find('img').exists()).toBe(false)
    expect(w().get('.req__headline').text()).toBe('chat wants to use fs.read')
    expect(w().text()).toContain('Read txt.exe <img src=x onerror=alert(1)>')
    expect(w().get('[aria-label="Parameters"]').text()).toBe('path=/etc/passwd')
    expect(w().get('.claim__actor').text()).toBe('Helper')
  })

  it.each([
    ['', 'Read the project notes', 'Read the project notes'],
    ['', '', 'fs.read'],
    ['   ', '', 'fs.read'],
  ])('with surface %j and description %j the headline is %j, the name on its own line', async (surface, description, headline) => {
    await mountWith({ approvals: [approval('a', { description, attribution: { surface } })] })
    expect(w().get('.req__headline').text()).toBe(headline)
    expect(w().get('.approval__capability--line').text()).toBe('fs.read')
  })

  it.each([
    ['read_benign', true, 'Looks around', true],
    ['read_sensitive', true, 'Reads your things', true],
    ['mutate', false, 'Changes things', false],
    ['irreversible', true, "Can't be undone", false],
    ['execute', true, 'Runs a command', false],
    ['launch_rockets', true, 'Unknown risk', false],
  ])('a %s request with allow_remember %s reads %j; session allowed: %s', async (risk, allowRemember, words, session) => {
    await mountWith({ approvals: [approval('a', { risk, allow_remember: allowRemember })] })
    expect(w().get('.req__eyebrow').text()).toBe(words)
    expect(buttonTexts().includes('Allow this session')).toBe(session)
    expect(w().text().includes("Commands always ask. This can't be allowed ahead of time.")).toBe(risk === 'execute')
  })

  it('marks a plug-in capability with its badge', async () => {
    await mountWith({ approvals: [approval('a', { capability: 'plugin.quillmar.notes.read' })] })
    expect(w().get('.approval__capability').classes()).toContain('is-plugin')
    expect(w().get('.plugin-badge').text()).toBe('quillmar plug-in')
  })

  it.each([
    ['Deny', 'deny'],
    ['Allow once', 'approve'],
    ['Allow this session', 'approve_session'],
  ])('"%s" answers %s, and the card goes', async (text, decision) => {
    fake.reply('respond_approval', { invocation_id: 'a', accepted: true })
    await mountWith({ approvals: [approval('a')] })
    await click(text)
    expect(fake.callsOf('respond_approval').map((c) => c.args)).toEqual([{ invocationId: 'a', decision }])
    expect(w().text()).toContain('Nothing waiting.')
  })

  it('disables the buttons while the answer is in flight, and shows a failure with the buttons back', async () => {
    const held = deferred()
    fake.replyWith('respond_approval', () => held.promise)
    await mountWith({ approvals: [approval('a')] })
    await click('Allow once')
    expect(buttonTexts().map((t) => disabled(button(t)))).toEqual([true, true, true])
    await click('Deny')
    held.reject(new Error(JSON.stringify({ code: 'bridge_timeout', message: '' })))
    await flushPromises()
    expect(w().get('[role="alert"]').text()).toBe("Couldn't send your answer.")
    expect(fake.callsOf('respond_approval')).toHaveLength(1)
    expect(disabled(button('Deny'))).toBe(false)

    fake.fail('respond_approval', { code: 'bridge_disconnected', message: 'Not connected to the service.' })
    await click('Deny')
    expect(w().get('[role="alert"]').text()).toBe('Not connected to the service.')
  })

  it('counts down and, out of time, reads "Timed out." with the buttons disabled until the service resolves it', async () => {
    fake.reply('respond_approval', { accepted: true })
    await mountWith({ approvals: [approval('a')] })
    expect(w().get('.countdown__text').text()).toBe('Denied automatically in 1:05')
    expect(w().get('[role="progressbar"]').attributes('aria-valuenow')).toBe('100')
    await vi.advanceTimersByTimeAsync(65_000)
    expect(w().get('.countdown__text').text()).toBe('Timed out.')
    expect(w().get('[role="progressbar"]').attributes('aria-label')).toBe('Timed out')
    expect(buttonTexts().every((t) => disabled(button(t)))).toBe(true)
    await click('Allow once')
    expect(fake.callsOf('respond_approval')).toEqual([])
    expect(w().find('[data-kind="approval"]').exists()).toBe(true)
  })

  it('answers nothing on Escape, and Enter on the focused button refuses', async () => {
    fake.reply('respond_approval', { accepted: true })
    await mountWith({ approvals: [approval('a')] })
    await w().trigger('keydown', { key: 'Escape' })
    await flushPromises()
    expect(fake.callsOf('respond_approval')).toEqual([])
    // The button is a native one: Enter on it is its click.
    expect((document.activeElement as HTMLElement).tagName).toBe('BUTTON')
    ;(document.activeElement as HTMLElement).click()
    await flushPromises()
    expect(fake.callsOf('respond_approval').map((c) => c.args)).toEqual([{ invocationId: 'a', decision: 'deny' }])
  })
})

describe('the sign-in card', () => {
  it('lists the facts and the numbers padded to two digits, and focuses "It wasn\'t me"', async () => {
    await mountWith({ signIns: [signIn('s', { ip_address: '' })] })
    expect(w().get('.req__headline').text()).toBe('Is this you signing in?')
    expect(w().findAll('.sign-in__fact dt').map((d) => d.text())).toEqual(['Browser', 'Signing in to'])
    const numbers = w().findAll('.sign-in__number')
    expect(numbers.map((b) => b.text())).toEqual(['07', '42', '03'])
    expect(numbers.map((b) => b.attributes('aria-label'))).toEqual([
      'The page shows 7',
      'The page shows 42',
      'The page shows 3',
    ])
    expect(w().get('.countdown__text').text()).toBe('Runs out in 1:00')
    expect(document.activeElement).toBe(button("It wasn't me").element)
  })

  it('approves with the picked number, shows the outcome without the footer, then goes and closes the window', async () => {
    fake.reply('respond_sign_in', { sign_in_id: 's', outcome: 'approved' })
    await mountWith({ signIns: [signIn('s')] })
    await click('42')
    expect(fake.callsOf('respond_sign_in').map((c) => c.args)).toEqual([
      { signInId: 's', approve: true, chosenNumber: 42 },
    ])
    expect(w().get('[role="status"]').text()).toContain("You're signed in.")
    expect(w().find('.req__footer').exists()).toBe(false)
    await vi.advanceTimersByTimeAsync(4000)
    expect(w().text()).toContain('Nothing waiting.')
    expect(fake.callsOf('close_approval_window')).toHaveLength(1)
  })

  it('refuses without a number; a wrong number is shown as an alert', async () => {
    fake.reply('respond_sign_in', { outcome: 'wrong_number' })
    await mountWith({ signIns: [signIn('s')] })
    await click("It wasn't me")
    expect(fake.callsOf('respond_sign_in')[0].args).toEqual({ signInId: 's', approve: false, chosenNumber: null })
    expect(w().get('.sign-in__outcome').classes()).toContain('is-alert')
    expect(w().get('.sign-in__outcome').text()).toContain("That number didn't match")
  })

  it('shows the connection message when the answer fails, whatever the failure says', async () => {
    fake.fail('respond_sign_in', { code: 'internal', message: 'boom' })
    await mountWith({ signIns: [signIn('s')] })
    await click('07')
    expect(w().get('[role="alert"]').text()).toBe(
      "Your answer didn't get through. Check your connection and try again.",
    )
  })

  it('disappears when its time runs out', async () => {
    await mountWith({ signIns: [signIn('s', { expires_in_ms: 2000 })] })
    await vi.advanceTimersByTimeAsync(2000)
    expect(w().text()).toContain('Nothing waiting.')
  })
})

describe('the host-action card', () => {
  it('opens my models on accept, with the note kept in its lines', async () => {
    fake.reply('respond_host_action', { request_id: 'h', accepted: true })
    await mountWith({ hostActions: [hostAction('h', { note: 'Your disk is full.\nPlease tidy up.\u202E' })] })
    expect(w().get('.req__headline').text()).toBe('Free up model space')
    expect(w().get('blockquote').element.textContent).toBe('Your disk is full.\nPlease tidy up.')
    expect(buttonTexts()).toEqual(['Not now', 'Open my models'])
    expect(w().get('.countdown__text').text()).toBe('Closes automatically in 1:00')
    expect(document.activeElement).toBe(button('Not now').element)
    await click('Open my models')
    expect(fake.callsOf('respond_host_action').map((c) => c.args)).toEqual([
      { requestId: 'h', response: 'accept', action: 'free_model_space', note: null },
    ])
  })

  it('offers only "Not now" for an action it does not know, and says nothing will open', async () => {
    fake.reply('respond_host_action', { request_id: 'h', accepted: true })
    await mountWith({ hostActions: [hostAction('h', { action: 'format_disk' })] })
    expect(w().get('.req__headline').text()).toBe('A request from your account')
    expect(w().text()).toContain('This app does not know what this request means, so it will not open anything.')
    expect(buttonTexts()).toEqual(['Not now'])
    await click('Not now')
    expect(fake.callsOf('respond_host_action')[0].args).toMatchObject({ response: 'decline', action: 'format_disk' })
  })

  it('reads "Open the updater" for an update', async () => {
    await mountWith({ hostActions: [hostAction('h', { action: 'update_agent' })] })
    expect(w().get('.req__headline').text()).toBe('Update kestrune')
    expect(buttonTexts()).toEqual(['Not now', 'Open the updater'])
  })
})

describe('the key-holder card', () => {
  it('shows the prompt and its preview on demand', async () => {
    await mountWith({ keeper: [keeper('k')] })
    expect(w().get('.req__eyebrow').text()).toBe('your keys')
    expect(w().get('.req__headline').text()).toBe('Use your signing key?')
    const toggle = w().get('.keeper__toggle')
    expect(toggle.text()).toBe('Show what it signs ▸')
    expect(w().find('.keeper__preview').exists()).toBe(false)
    await toggle.trigger('click')
    expect(toggle.text()).toBe('Show what it signs ▾')
    expect(toggle.attributes('aria-expanded')).toBe('true')
    expect(w().get('.keeper__preview').element.textContent).toBe('line one\nline two')
    expect(document.activeElement).toBe(button("Don't allow").element)
  })

  it.each([
    ['Allow once', 'allow_once'],
    ['Allow for 30 days', 'allow_30_days'],
  ])('"%s" answers %s', async (text, answer) => {
    fake.reply('respond_keeper', { id: 'k', accepted: true })
    await mountWith({ keeper: [keeper('k')] })
    await click(text)
    expect(fake.callsOf('respond_keeper').map((c) => c.args)).toEqual([{ id: 'k', answer }])
  })

  it.each([
    ['Stop deploy-bot asking', 'stop_asking'],
    ["Don't allow this time", 'decline'],
  ])('"Don\'t allow" leads to a second step where "%s" answers %s', async (text, answer) => {
    fake.reply('respond_keeper', { id: 'k', accepted: true })
    await mountWith({ keeper: [keeper('k')] })
    await click("Don't allow")
    expect(fake.callsOf('respond_keeper')).toEqual([])
    expect(buttonTexts()).toEqual(['Stop deploy-bot asking', "Don't allow this time"])
    expect(document.activeElement).toBe(button("Don't allow this time").element)
    await click(text)
    expect(fake.callsOf('respond_keeper').map((c) => c.args)).toEqual([{ id: 'k', answer }])
  })
})
