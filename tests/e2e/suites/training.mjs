// The Training page in the real program: the new training wizard sends one
// exact train.start line, and the service's live metric events move the job's
// progress bar and its loss chart.
import { INDEX, check, equal, requestLines, waitFor, withoutId } from './common.mjs'

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const BASE = 'Qwen/Qwen2.5-0.5B-Instruct'
const PATH = '/tmp/e2e-chats.jsonl'
const JOB_ID = 'e2e-train-1'

const job = (state, progress) => ({
  id: JOB_ID,
  name: 'qwen2.5-0.5b-instruct-tuned',
  kind: 'finetune',
  state,
  created_at_ms: 1_700_000_000_000,
  base: { hf_repo: BASE },
  dataset: { path: PATH, rows: 3 },
  hyper: { epochs: 3 },
  progress,
})

const ANSWERS = {
  'train.list': { jobs: [] },
  'train.bases': { bases: [{ repo: BASE, name: 'Qwen 0.5B', size_bytes: 988_000_000, license: 'apache-2.0', gated: false, note: '' }] },
  'studio.models': { chat: [], pictures: [], decision: [], defaults: {} },
  'train.inspect': {
    rows: 3,
    valid_rows: 3,
    format: 'chatml',
    turns_mean: 2,
    chars_mean: 40,
    chars_max: 80,
    roles: { user: 3, assistant: 3 },
    invalid: [],
    sample: { messages: [{ role: 'user', content: 'hi' }, { role: 'assistant', content: 'hello' }] },
  },
  'train.start': { job: job('queued', { step: 0, total_steps: 0 }) },
  'train.get': { job: job('queued', { step: 0, total_steps: 0 }), metrics: { steps: [], evals: [] }, log: [] },
}

const buttonScript = (name) =>
  `[...document.querySelectorAll('button')].reverse().find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === ${JSON.stringify(name)})`

/** Clicks a button once it is shown and enabled. */
async function press(session, name) {
  await waitFor(
    () => session.execute(`const b = ${buttonScript(name)}; return b && b.getAttribute('aria-disabled') !== 'true' ? true : null`),
    { what: `the ${name} button` },
  )
  await session.execute(`${buttonScript(name)}.click()`)
}

/** What the open job shows of its progress and loss. */
const readJob = (session) =>
  session.execute(`
    const detail = document.querySelector('.job')
    if (!detail) return null
    const bar = [...detail.querySelectorAll('.y-progress')].find((p) => p.textContent.includes('Training progress'))
    const loss = detail.querySelector('.line-chart')
    const legend = loss ? [...loss.querySelectorAll('.line-chart__legend li')].map((li) => li.textContent.replace(/\\s+/g, ' ').trim()) : []
    return {
      percent: bar ? Number(bar.querySelector('[role="progressbar"]').getAttribute('aria-valuenow')) : null,
      lossPath: loss?.querySelector('.line-chart__line')?.getAttribute('d') ?? '',
      legend,
    }`)

export const tests = [
  {
    name: 'starting a training from the wizard sends the exact train.start line, and metric events move its chart and progress bar',
    async run({ session, fake, harness }) {
      for (const [op, result] of Object.entries(ANSWERS)) await fake.command(`answer ${op} ${JSON.stringify(result)}`)
      await session.switchToPage(INDEX)
      equal((await harness.launchAgain(['kestrune://training'])).code, 0, 'exit code of the link launch')

      await press(session, 'New training')
      await press(session, 'Next')
      await waitFor(() => session.execute(`return document.querySelector('[role="radio"][value="${BASE}"]') ? true : null`), {
        what: 'the suggested base',
      })
      await session.execute(`document.querySelector('[role="radio"][value="${BASE}"]').click()`)
      await press(session, 'Next')

      // The file is named by its path: typed into the field, as a user does.
      const field = await waitFor(() => session.execute(`return document.querySelector('input[placeholder="/Users/you/data/chats.jsonl"]')`), {
        what: 'the training file field',
      })
      await session.call('POST', `/element/${field[ELEMENT]}/value`, { text: PATH })
      await press(session, 'Read it')
      await waitFor(() => session.execute(`return document.body.textContent.includes('The first rows, as training will read them') || null`), {
        what: 'the inspection report',
      })
      await press(session, 'Next')
      await press(session, 'Next')
      const proposed = await waitFor(
        () => session.execute(`const f = document.querySelector('input[placeholder="support-bot"]'); return f ? f.value : null`),
        { what: 'the name field' },
      )
      equal(proposed, 'qwen2.5-0.5b-instruct-tuned', 'the proposed name')
      await press(session, 'Start training')

      const lines = await waitFor(async () => {
        const seen = await requestLines(fake, 'train.start')
        return seen.length ? seen : undefined
      }, { what: 'the train.start request' })
      equal(
        lines.map(withoutId),
        [
          `{"base":{"hf_repo":"${BASE}"},"dataset":{"path":"${PATH}","val_fraction":0.05},"export":{"quantization":"q8_0"},"id":"ID","kind":"finetune","name":"qwen2.5-0.5b-instruct-tuned","op":"train.start"}`,
        ],
        'train.start lines',
      )
      const inspected = (await requestLines(fake, 'train.inspect')).map(withoutId)
      equal(inspected, [`{"id":"ID","op":"train.inspect","path":"${PATH}"}`], 'train.inspect lines')

      // The started job opens in detail, which starts collecting live points.
      await waitFor(async () => ((await requestLines(fake, 'train.get')).length ? true : undefined), { what: 'the history load' })
      const before = await waitFor(async () => (await readJob(session)) ?? undefined, { what: 'the job detail' })
      equal(before.lossPath, '', 'no loss line before any metric')

      await fake.send({ event: 'train.state', job: job('training', { step: 3, total_steps: 10, epoch: 1, loss: 1.5 }) })
      for (const [step, loss] of [[1, 2.5], [2, 2], [3, 1.5]]) {
        await fake.send({ event: 'train.metric', id: JOB_ID, point: [step, loss, 0, 0.0002, 1.1, 900, 40] })
      }
      const after = await waitFor(async () => {
        const seen = await readJob(session)
        // The points are drawn a frame at a time: wait for the last one.
        return seen && seen.percent === 30 && seen.lossPath.startsWith('M') && seen.legend.includes('Loss 1.5') ? seen : undefined
      }, { what: 'the progress bar and loss chart after the metric events' })
      check(after.legend.some((entry) => entry === 'Loss 1.5'), `loss legend shows the newest loss: ${JSON.stringify(after.legend)}`)
    },
  },
]
