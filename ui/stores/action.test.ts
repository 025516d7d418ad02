import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { deferred } from '@/ipc/testing'
import { answerOrder, useAction, useKeyedAction } from './action'

const refusal = (message: string) => ({ code: 'refused', message })

describe('useAction', () => {
  it('is busy while the work runs, and clears the last failure when run again', async () => {
    const action = useAction()
    await action.run(() => Promise.reject({ code: 'x', message: 'first' }))
    expect(action.error.value).toBe('first')

    const work = deferred()
    const running = action.run(() => work.promise)
    expect([action.busy.value, action.error.value]).toEqual([true, null])
    work.resolve(undefined)
    await expect(running).resolves.toBe(true)
    expect(action.busy.value).toBe(false)
  })

  it("writes a failure in the page's words into a shared error, and is not busy after it", async () => {
    const error = ref<string | null>(null)
    const action = useAction({ error, timedOut: 'Too slow.' })
    await expect(action.run(() => Promise.reject({ code: 'bridge_timeout', message: 'late' }))).resolves.toBe(false)
    expect([action.busy.value, error.value]).toEqual([false, 'Too slow.'])
    expect(action.error).toBe(error)
  })

  it("keeps the last failure shown while it runs again, until it succeeds, when told to", async () => {
    const action = useAction({ keepsError: true, fallback: 'Could not.' })
    await action.run(() => Promise.reject(null))
    const work = deferred()
    const running = action.run(() => work.promise)
    expect([action.busy.value, action.error.value]).toEqual([true, 'Could not.'])
    work.resolve(undefined)
    await running
    expect(action.error.value).toBeNull()
  })

  it('reads a failure by its own reading, and one run can replace the rules', async () => {
    const action = useAction<{ said: string }>({ reading: (failure) => ({ said: String((failure as Error).message) }) })
    await action.run(() => Promise.reject(new Error('no')))
    expect(action.error.value).toEqual({ said: 'no' })
    await action.run(() => Promise.reject(new Error('no')), { reading: () => ({ said: 'this run' }) })
    expect(action.error.value).toEqual({ said: 'this run' })

    const texts = useAction({ sentence: true })
    await texts.run(() => Promise.reject(refusal('kept abc')), { reading: () => 'Not kept.' })
    expect(texts.error.value).toBe('Not kept.')
    await texts.run(() => Promise.reject(refusal('refused')), { timedOut: 'Late.' })
    expect(texts.error.value).toBe('Refused.')
  })

  it("hands back the work's result, or null when it failed", async () => {
    const action = useAction()
    await expect(action.attempt(() => Promise.resolve(7))).resolves.toBe(7)
    await expect(action.attempt(() => Promise.reject(refusal('no')))).resolves.toBeNull()
    expect(action.error.value).toBe('no')
  })

  it('rethrows to the caller once the failure is kept, when told to', async () => {
    const action = useAction({ rethrows: true })
    const failure = refusal('no')
    await expect(action.run(() => Promise.reject(failure))).rejects.toBe(failure)
    expect([action.busy.value, action.error.value]).toEqual([false, 'no'])
  })

  it.each([
    [false, false],
    [true, true],
  ])('with overlapping %s, is still busy after the first of two runs ends: %s', async (overlapping, stillBusy) => {
    const busy = ref(false)
    const action = useAction({ busy, overlapping })
    const [first, second] = [deferred(), deferred()]
    const runs = [action.run(() => first.promise), action.run(() => second.promise)]
    first.resolve(undefined)
    await runs[0]
    expect(busy.value).toBe(stillBusy)
    second.resolve(undefined)
    await runs[1]
    expect(busy.value).toBe(false)
  })
  it("lets only the newest run land when told to: an older one's late end or failure changes nothing", async () => {
    const action = useAction({ newestWins: true })
    const [older, newer] = [deferred(), deferred()]
    let olderWasCurrent: boolean | null = null
    const first = action.run(async ({ current }) => {
      await older.promise
      olderWasCurrent = current()
      throw refusal('late')
    })
    const second = action.run(() => newer.promise)
    older.resolve(undefined)
    await expect(first).resolves.toBe(false)
    expect([olderWasCurrent, action.busy.value, action.error.value]).toEqual([false, true, null])
    newer.resolve(undefined)
    await expect(second).resolves.toBe(true)
    expect(action.busy.value).toBe(false)
  })
})

describe('answerOrder', () => {
  /** A load through the action and a save beside it, both replacing `state`. */
  function loadAndSave() {
    const order = answerOrder()
    const action = useAction({ newestWins: true, order })
    const state = ref('before')
    const load = (reply: Promise<string>) =>
      action.run(async ({ land }) => {
        const answer = await reply
        land(() => (state.value = answer))
      })
    const save = async (reply: Promise<string>) => {
      const asked = order.ask()
      const answer = await reply
      asked.land(() => (state.value = answer))
    }
    return { action, state, load, save }
  }

  it('drops a load asked for before a save that answered first, its failure too, and is not busy after it', async () => {
    const { action, state, load, save } = loadAndSave()
    const [loaded, saved] = [deferred<string>(), deferred<string>()]
    const loading = load(loaded.promise)
    const saving = save(saved.promise)
    saved.resolve('saved')
    await saving
    loaded.resolve('loaded before the save')
    await loading
    expect([state.value, action.busy.value]).toEqual(['saved', false])

    const failing = deferred<string>()
    const again = load(failing.promise)
    const later = deferred<string>()
    const savingAgain = save(later.promise)
    later.resolve('saved again')
    await savingAgain
    failing.reject(refusal('late'))
    await again
    expect([state.value, action.error.value, action.busy.value]).toEqual(['saved again', null, false])
  })

  it.each([['save', 'load'], ['load', 'save']])(
    'lands a load asked for after a save, whichever answers first (%s, then %s)',
    async (...answers) => {
      const { state, load, save } = loadAndSave()
      const [saved, loaded] = [deferred<string>(), deferred<string>()]
      const running = { save: save(saved.promise), load: load(loaded.promise) }
      for (const which of answers) {
        if (which === 'save') saved.resolve('saved')
        else loaded.resolve('loaded after')
        await running[which as 'save' | 'load']
      }
      expect(state.value).toBe('loaded after')
    },
  )

  it('hands a list the entries written after it was asked for, and only those', () => {
    const order = answerOrder<string>()
    order.wrote('before')
    const list = order.ask()
    order.wrote('after')
    const later = order.ask()
    order.wrote('last')
    const seen: string[][] = []
    expect(later.land((newer) => seen.push(newer))).toBe(true)
    expect(list.land((newer) => seen.push(newer))).toBe(false)
    expect(seen).toEqual([['last']])

    const next = order.ask()
    order.wrote('after')
    next.land((newer) => seen.push(newer))
    expect(seen[1]).toEqual(['after'])
  })
})

describe('useKeyedAction', () => {
  it('keeps each item busy and failed on its own, keyed by any text', async () => {
    const action = useKeyedAction<string>({ timedOut: 'Late.' })
    const slow = deferred()
    const running = action.run('constructor', () => slow.promise)
    await action.run('__proto__', () => Promise.reject({ code: 'bridge_timeout', message: 'x' }))
    expect([...action.busy.value.keys()]).toEqual(['constructor'])
    expect([...action.errors.value]).toEqual([['__proto__', 'Late.']])

    await action.run('__proto__', () => Promise.reject(refusal('no')), { timedOut: 'Other.' })
    expect(action.errors.value.get('__proto__')).toBe('no')
    const before = action.errors.value
    await action.run('__proto__', () => Promise.resolve())
    expect(action.errors.value.has('__proto__')).toBe(false)
    expect(action.errors.value).not.toBe(before)

    slow.resolve(undefined)
    await expect(running).resolves.toBe(true)
    expect(action.busy.value.size).toBe(0)
  })
})
