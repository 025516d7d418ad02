// The approval window end to end: a request pushed by the service becomes a
// card, a click answers it with the exact line the service expects, and the
// window goes once the service has settled it.
import { APPROVAL, equal, requestLines, waitFor, withoutId } from './common.mjs'

/** What the approval window's page shows: the card in front and its buttons. */
const readCard = (session) =>
  session.execute(`
    const card = document.querySelector('article.req')
    return {
      visibility: document.visibilityState,
      kind: card ? card.dataset.kind : null,
      headline: card?.querySelector('.req__headline')?.textContent.replace(/\\s+/g, ' ').trim() ?? null,
      buttons: card ? [...card.querySelectorAll('.req__footer button')].map((b) => b.textContent.trim()) : [],
      outcome: (() => {
        const box = card?.querySelector('[role="status"]')
        return box ? [...box.querySelectorAll('p')].map((p) => p.textContent.trim()).join(' ') : null
      })(),
      focused: document.activeElement?.textContent.trim() ?? null,
      text: document.body.textContent.replace(/\\s+/g, ' ').trim(),
    }`)

const waitForCard = (session, accept, what) =>
  waitFor(
    async () => {
      const card = await readCard(session)
      return accept(card) ? card : undefined
    },
    { what },
  )

/** Clicks the front card's button with this text, as a user would. */
async function press(session, text) {
  const pressed = await session.execute(
    `const button = [...document.querySelectorAll('article.req button')].find((b) => b.textContent.trim() === arguments[0])
     if (!button) return false
     button.click()
     return true`,
    text,
  )
  equal(pressed, true, `a button "${text}" on the card`)
}

const waitHidden = (session, what) =>
  waitFor(async () => (await session.execute('return document.visibilityState')) === 'hidden', { what })

export const tests = [
  {
    name: 'an approval pushed by the service is answered from its card, and its resolution closes the window',
    async run({ session, fake }) {
      await session.switchToPage(APPROVAL)
      // A request left by an earlier test is settled first, so this one is in front.
      await fake.send({ event: 'approval.resolved', invocation_id: 'e2e-invocation-1' })
      await fake.command('answer approval.respond {}')

      await fake.send({
        event: 'approval.request',
        invocation_id: 'e2e-approval-2',
        capability: 'notes.write',
        description: 'Save a summary to your notes',
        risk: 'mutate',
        params_summary: 'notes/summary.md',
        allow_remember: true,
        prompt_timeout_seconds: 90,
        attribution: { origin: 'agent', actor_name: 'Helper', surface: 'chat', stated_reason: 'to keep a summary' },
      })
      const card = await waitForCard(
        session,
        (c) => c.visibility === 'visible' && c.kind === 'approval' && c.headline?.includes('notes.write'),
        'the approval card in a visible window',
      )
      equal(card.headline, 'chat wants to use notes.write', 'the headline')
      equal(card.buttons, ['Deny', 'Allow once', 'Allow this session'], 'the buttons')
      equal(card.focused, 'Deny', 'the focused button')

      await press(session, 'Allow once')
      await fake.command('wait-request approval.respond 1 30000')
      const lines = await requestLines(fake, 'approval.respond')
      equal(
        lines.map(withoutId),
        ['{"id":"ID","invocation_id":"e2e-approval-2","op":"approval.respond","response":"approve"}'],
        'the answer line',
      )
      await waitForCard(session, (c) => c.kind === null && c.text.includes('Nothing waiting.'), 'the card to go')

      await fake.send({ event: 'approval.resolved', invocation_id: 'e2e-approval-2' })
      await waitHidden(session, 'the approval window to close after the resolution')
    },
  },
  {
    name: 'a sign-in is confirmed with the number its page shows, and the window closes after the outcome',
    async run({ session, fake }) {
      await session.switchToPage(APPROVAL)
      await fake.command('answer sign_in.respond {"sign_in_id":"e2e-sign-in-1","outcome":"approved"}')
      const now = Date.now()
      await fake.send({
        event: 'sign_in.request',
        sign_in_id: 'e2e-sign-in-1',
        choices: [7, 42, 3],
        browser: 'Firefox on Linux',
        ip_address: '203.0.113.9',
        signing_in_to: 'fake.kelmar.test',
        requested_at_unix_ms: now,
        expires_at_unix_ms: now + 60_000,
        expires_in_ms: 60_000,
      })
      const card = await waitForCard(
        session,
        (c) => c.visibility === 'visible' && c.kind === 'sign-in',
        'the sign-in card in a visible window',
      )
      equal(card.headline, 'Is this you signing in?', 'the headline')
      equal(card.buttons, ['07', '42', '03', "It wasn't me"], 'the buttons')

      await press(session, '42')
      await fake.command('wait-request sign_in.respond 1 30000')
      const lines = await requestLines(fake, 'sign_in.respond')
      equal(
        lines.map(withoutId),
        ['{"approve":true,"chosen_number":42,"id":"ID","op":"sign_in.respond","sign_in_id":"e2e-sign-in-1"}'],
        'the answer line',
      )
      const answered = await waitForCard(session, (c) => c.outcome !== null, 'the outcome')
      equal(answered.outcome, "You're signed in. You can go back to your browser.", 'the outcome')
      equal(answered.buttons, [], 'buttons with the outcome shown')

      await fake.send({ event: 'sign_in.resolved', sign_in_id: 'e2e-sign-in-1', outcome: 'approved' })
      await waitHidden(session, 'the approval window to close after the outcome')
    },
  },
]
