// The Studio page's chat against the fake service: it says its models are
// loading until they come, the exact start request, then the streamed answer
// in the thread.
import { INDEX, check, equal, requestLines, waitFor, withoutId } from './common.mjs'

const MODELS = {
  chat: [{ name: 'tiny-chat', digest: 'sha256:tiny', context_len: 2048 }],
  pictures: [{ name: 'tiny-painter', license: 'mit', ready_for_owner: true, complete: true, size_bytes: 1000, license_terms: { commercial_use: true } }],
  decision: [],
  defaults: { chat: 'tiny-chat' },
}

// A list long enough that the open select builds only some of its options.
const MANY = 2000
const MANY_MODELS = {
  ...MODELS,
  chat: Array.from({ length: MANY }, (_, i) => ({
    name: `e2e-chat-${String(i).padStart(4, '0')}`, digest: `sha256:e2e${i}`, quantization: 'Q4_K_M',
  })),
  defaults: { chat: 'e2e-chat-1000' },
}
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const press = (value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]
const KEY = { home: '\uE011', end: '\uE010', enter: '\uE007', pageUp: '\uE00E', pageDown: '\uE00F' }

const pressKey = (session, key) => session.call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: press(key) }] })

/** The element a script returns, as the driver's reference to it. */
async function element(session, script, what) {
  const found = await waitFor(() => session.execute(script), { what })
  return found[ELEMENT]
}

const chosenLabel = (session) => session.execute(`return document.querySelector('.chat-panel .y-select__value')?.textContent.trim() ?? null`)
const openList = (session) =>
  session.execute(`
    const list = document.querySelector('[role="listbox"]')
    const active = document.activeElement
    return list && list.contains(active) && active.getAttribute('role') === 'option'
      ? { focused: active.textContent.trim(), built: list.querySelectorAll('[role="option"]').length }
      : undefined`)

const threadText = (session) =>
  session.execute(`
    const thread = document.querySelector('.chat-panel__thread')
    return thread ? [...thread.querySelectorAll('.y-message')].map((m) => m.textContent.replace(/\\s+/g, ' ').trim()) : null`)

/** Types `text` in the chat composer and sends it. */
async function sendPrompt(session, text) {
  await session.execute(`
    const field = document.querySelector('.chat-panel textarea[aria-label="Message"]')
    field.value = arguments[0]
    field.dispatchEvent(new Event('input', { bubbles: true }))`, text)
  await session.execute(`document.querySelector('.chat-panel button[aria-label="Send"]').click()`)
}

/** The studio.chat lines the service got, once there are `count` of them. */
const chatLines = (fake, count, what) =>
  waitFor(async () => {
    const seen = await requestLines(fake, 'studio.chat')
    return seen.length >= count ? seen : undefined
  }, { what })

export const tests = [
  {
    name: 'on the first visit, the chat panel says the models are loading while studio.models is held back, and offers them once they come',
    async run({ session, fake, harness }) {
      // The models stay known once read: only the page's first visit shows the wait.
      equal((await requestLines(fake, 'studio.models')).length, 0, 'studio.models requests before the first visit of Studio')
      await fake.command('stall studio.models')
      await fake.command(`answer studio.engine ${JSON.stringify({ installed: true, state: 'running' })}`)
      // Answers the held request, once: the tests after this one need the models.
      let held = true
      const answerHeld = async () => {
        const line = (await requestLines(fake, 'studio.models')).at(-1)
        if (held && line) await fake.send({ id: JSON.parse(line).id, ok: true, result: MODELS })
        held = false
      }
      try {
        await session.switchToPage(INDEX)
        equal((await harness.launchAgain(['kestrune://studio'])).code, 0, 'exit code of the link launch')
        await fake.command('wait-request studio.models 1 30000')
        await waitFor(() => session.execute(`return !!document.querySelector('.chat-panel .y-composer')`), { what: 'the chat panel' })
        // What the panel gives to read while the list is on its way.
        const shown = await session.execute(`
          const panel = document.querySelector('.chat-panel')
          const said = panel.textContent
          return {
            model: panel.querySelector('.y-select__value')?.textContent.trim() ?? null,
            composer: panel.querySelector('.y-composer__reason')?.textContent.trim() ?? null,
            claimsNone: ['No chat models yet', "There's no chat model on this computer yet.", 'Choose a model to start a conversation.']
              .filter((text) => said.includes(text)),
          }`)
        equal(shown, { model: 'Loading…', composer: 'Loading…', claimsNone: [] }, 'the chat panel while studio.models is held back')

        await answerHeld()
        await waitFor(async () => (await chosenLabel(session))?.startsWith('tiny-chat') || undefined, { what: 'the model once the list came' })
        await waitFor(
          () => session.execute(`return !!document.querySelector('.chat-panel textarea[aria-label="Message"]:not([disabled])')`),
          { what: 'the composer once the list came' },
        )
      } finally {
        await fake.command(`answer studio.models ${JSON.stringify(MODELS)}`)
        await answerHeld()
      }
    },
  },
  {
    name: 'a prompt sent on the Studio page reaches the service, and the streamed answer appears in the thread',
    async run({ session, fake, harness }) {
      await fake.command(`answer studio.models ${JSON.stringify(MODELS)}`)
      await fake.command(`answer studio.chat ${JSON.stringify({ run_id: 'e2e-chat-1' })}`)
      await fake.command(`answer studio.engine ${JSON.stringify({ installed: true, state: 'running' })}`)
      await session.switchToPage(INDEX)
      equal((await harness.launchAgain(['kestrune://studio'])).code, 0, 'exit code of the link launch')

      await waitFor(
        () => session.execute(`return !!document.querySelector('.chat-panel textarea[aria-label="Message"]:not([disabled])')`),
        { what: 'the chat composer' },
      )
      await sendPrompt(session, 'Say hello')

      const lines = await chatLines(fake, 1, 'the studio.chat request')
      equal(
        lines.map(withoutId),
        [
          '{"id":"ID","max_tokens":1024,"messages":[{"content":"Say hello","role":"user"}],"model":"sha256:tiny","op":"studio.chat","sampling":{"temperature":0.7,"top_k":40,"top_p":0.9}}',
        ],
        'studio.chat lines',
      )

      const run = 'e2e-chat-1'
      await fake.send({ event: 'studio.run', run_id: run, kind: 'chat', phase: 'generating', t_ms: 1 })
      for (const [seq, text] of ['Hel', 'lo', ' there'].entries()) {
        await fake.send({ event: 'studio.token', run_id: run, seq, text, t_ms: 10 + seq })
      }
      await waitFor(async () => ((await threadText(session)) ?? []).some((m) => m.includes('Hello there')) || undefined, {
        what: 'the streamed answer',
      })
      await fake.send({ event: 'studio.done', run_id: run, kind: 'chat', result: { done_reason: 'stop' }, stats: { generated_tokens: 3 } })
      const thread = await waitFor(async () => {
        const messages = await threadText(session)
        return messages?.length === 2 && messages[1].includes('Finished its answer') ? messages : undefined
      }, { what: 'the finished answer' })
      equal(thread[1].includes('Hello there'), true, 'the answer holds the streamed text')
    },
  },
  {
    name: 'a picture run shows its progress, then the finished picture',
    async run({ session, fake }) {
      const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='
      await fake.command(`answer studio.image ${JSON.stringify({ run_id: 'e2e-picture-1' })}`)
      // The kit's tabs switch on a press, as a desktop tab strip does.
      await session.execute(`[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === 'Pictures').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))`)
      await waitFor(() => session.execute(`return !!document.querySelector('.pictures-panel textarea')`), { what: 'the pictures form' })
      await session.execute(`
        const field = document.querySelector('.pictures-panel textarea')
        field.value = 'A small red square'
        field.dispatchEvent(new Event('input', { bubbles: true }))`)
      await waitFor(
        () => session.execute(`return [...document.querySelectorAll('.pictures-panel button')].some((b) => b.textContent.trim() === 'Draw' && b.getAttribute('aria-disabled') !== 'true')`),
        { what: 'Draw to be enabled' },
      )
      await session.execute(`[...document.querySelectorAll('.pictures-panel button')].find((b) => b.textContent.trim() === 'Draw').click()`)
      await waitFor(async () => (await requestLines(fake, 'studio.image')).length > 0 || undefined, { what: 'the studio.image request' })

      const run = 'e2e-picture-1'
      await fake.send({ event: 'studio.run', run_id: run, kind: 'image', phase: 'denoising' })
      await fake.send({ event: 'studio.image.progress', run_id: run, stage: 'denoising', step: 5, steps: 20, elapsed_ms: 500 })
      await waitFor(
        async () =>
          (await session.execute(`return document.querySelector('.pictures-panel [data-status]')?.textContent.trim()`)) ===
            'Drawing — step 5 of 20' || undefined,
        { what: 'the progress line "Drawing — step 5 of 20"' },
      )
      const bar = await session.execute(`return document.querySelector('.pictures-panel [role="progressbar"]')?.getAttribute('aria-valuenow')`)
      equal(bar, '5', 'steps drawn')
      await fake.send({ event: 'studio.done', run_id: run, kind: 'image', result: { png_base64: PNG, seed: 3, width: 1, height: 1, steps: 20, guidance: 4, prompt_tokens: 5 }, stats: { total_ms: 900 } })
      const final = await waitFor(
        () => session.execute(`
          const img = document.querySelector('.pictures-panel__picture[data-final] img')
          return img && img.complete && img.naturalWidth === 1 ? img.getAttribute('src').slice(0, 22) : undefined`),
        { what: 'the finished picture' },
      )
      equal(final, 'data:image/png;base64,', 'picture source')
    },
  },
  {
    name: 'a model chosen from a long list, by keys and by the pointer, is the one the next prompt asks for',
    async run({ session, fake }) {
      await fake.command(`answer studio.models ${JSON.stringify(MANY_MODELS)}`)
      await fake.command(`answer studio.chat ${JSON.stringify({ run_id: 'e2e-chat-2' })}`)
      // Shown again, the page reads the models again.
      for (const page of ['Settings', 'Studio']) {
        await session.execute(`[...document.querySelectorAll('.y-sidebar__item')].find((b) => b.textContent.trim() === arguments[0]).click()`, page)
      }
      await session.execute(`[...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === 'Chat')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))`)
      await waitFor(async () => (await chosenLabel(session)) === 'e2e-chat-1000 — Q4_K_M' || undefined, { what: "the service's default model chosen" })

      const trigger = await element(session, `return document.querySelector('.chat-panel .y-select__trigger')`, 'the Model select')
      await session.call('POST', `/element/${trigger}/click`, {})
      const opened = await waitFor(() => openList(session), { what: 'the open list with focus on an option' })
      equal(opened.focused, 'e2e-chat-1000 — Q4_K_M', 'the option that has focus in the opened list')
      check(opened.built < 200, `options built in the open list of ${MANY}: ${opened.built}`)

      // A page is as many options as the open list shows; the option it reaches is in view.
      const page = await session.execute(`
        const viewport = document.querySelector('.y-select__viewport')
        return Math.max(1, Math.floor(viewport.clientHeight / document.activeElement.getBoundingClientRect().height))`)
      check(page > 1, `options the open list shows: ${page}`)
      const inView = () =>
        session.execute(`
          const box = document.querySelector('.y-select__viewport').getBoundingClientRect()
          const option = document.activeElement.getBoundingClientRect()
          return option.top >= box.top - 0.5 && option.bottom <= box.bottom + 0.5`)
      for (const [key, at] of [[KEY.pageDown, 1000 + page], [KEY.pageDown, 1000 + 2 * page], [KEY.pageUp, 1000 + page]]) {
        await pressKey(session, key)
        const wanted = `e2e-chat-${String(at).padStart(4, '0')} — Q4_K_M`
        await waitFor(async () => (await openList(session))?.focused === wanted || undefined, { what: `${wanted} focused by a page key` })
        equal(await inView(), true, `${wanted} in view`)
      }
      await pressKey(session, KEY.end)
      const last = `e2e-chat-${MANY - 1} — Q4_K_M`
      await waitFor(async () => (await openList(session))?.focused === last || undefined, { what: 'the last option focused by End' })
      await pressKey(session, KEY.enter)
      await waitFor(async () => (await chosenLabel(session)) === last || undefined, { what: 'the last model chosen' })

      await session.call('POST', `/element/${trigger}/click`, {})
      await waitFor(() => openList(session), { what: 'the list open again' })
      await pressKey(session, KEY.home)
      const third = await element(
        session,
        `return [...document.querySelectorAll('[role="option"]')].find((o) => o.textContent.trim() === 'e2e-chat-0003 — Q4_K_M')`,
        'the fourth option, built once Home went to the first',
      )
      await session.call('POST', `/element/${third}/click`, {})
      await waitFor(async () => (await chosenLabel(session)) === 'e2e-chat-0003 — Q4_K_M' || undefined, { what: 'the clicked model chosen' })

      await sendPrompt(session, 'Which model are you?')
      const lines = await chatLines(fake, 2, 'the second studio.chat request')
      equal(lines.length, 2, 'studio.chat requests')
      equal(JSON.parse(lines[1]).model, 'sha256:e2e3', 'the model the prompt asks for')
    },
  },
]
