import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { deferred } from '@/ipc/testing'
import { useAction } from './action'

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
})
