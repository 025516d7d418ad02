// The activity store under a busy agent: a stream of finished requests costs a
// few reloads a second, the last one after the last event and with the last
// limit; a reload that brings the records already held changes nothing.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { watch } from 'vue'
import { flushPromises } from '@/ipc/testing'
import { useViewTests } from '@/views/testing'
import { EVENT_RELOAD_SPACING_MS, useActivityStore } from './activityStore'

const fake = useViewTests().fake

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

const record = (seq: number) => ({
  seq,
  recorded_at_unix: 1_700_000_000 + seq,
  capability: 'fs.read',
  prompted_user: false,
  outcome: 'ok',
  reason_code: '',
})
// A fresh copy per answer, as the shell parses each reply anew.
const newest = (count: number) => () => Array.from({ length: count }, (_, i) => record(count - i))

describe('the activity store under a stream of finished requests', () => {
  it('reloads about once a second, the last time after the last event with the last limit', async () => {
    const store = useActivityStore()
    let events = 0
    const reloads: { events: number; limit: unknown }[] = []
    fake.replyWith('recent_audit', (args) => {
      reloads.push({ events, limit: args?.limit })
      return []
    })
    // 20 a second for 10 s, with "Load more" halfway.
    for (let i = 1; i <= 200; i++) {
      events++
      store.onInvocationFinished()
      if (i === 100) void store.loadRecent(200)
      await vi.advanceTimersByTimeAsync(50)
    }
    await vi.advanceTimersByTimeAsync(EVENT_RELOAD_SPACING_MS)
    // The events' reloads, and the one "Load more" made.
    expect(reloads.length).toBeLessThanOrEqual(10_000 / EVENT_RELOAD_SPACING_MS + 2)
    // Each reload that brings a new record redraws the rows below it: about one a second.
    expect(reloads.length).toBeLessThanOrEqual(12)
    expect(reloads.at(-1)).toEqual({ events: 200, limit: 200 })
  })

  it.each([
    ['an event', (store: ReturnType<typeof useActivityStore>) => store.onInvocationFinished(), []],
    ['a load', (store: ReturnType<typeof useActivityStore>) => void store.loadRecent(), ['loading', 'idle']],
  ])('keeps the records it holds when %s brings the same ones', async (_, reload, flags) => {
    fake.replyWith('recent_audit', newest(3))
    const store = useActivityStore()
    await store.loadRecent()
    const held = store.records
    const changes: string[] = []
    watch(() => store.records, () => changes.push('records'), { flush: 'sync' })
    watch(() => store.loading, (busy) => changes.push(busy ? 'loading' : 'idle'), { flush: 'sync' })

    reload(store)
    await flushPromises()
    expect(store.records).toBe(held)
    expect(changes).toEqual(flags)

    // One new record replaces them.
    changes.length = 0
    fake.replyWith('recent_audit', newest(4))
    await vi.advanceTimersByTimeAsync(EVENT_RELOAD_SPACING_MS)
    reload(store)
    await flushPromises()
    expect(store.records.map((r) => r.seq)).toEqual([4, 3, 2, 1])
    expect(changes.filter((change) => change === 'records')).toEqual(['records'])
  })

  it('keeps each record a reload brings again as the object it holds, so its row is not drawn again', async () => {
    fake.replyWith('recent_audit', newest(3))
    const store = useActivityStore()
    await store.loadRecent()
    const [three, two] = store.records
    fake.replyWith('recent_audit', newest(4))
    store.onInvocationFinished()
    await flushPromises()
    expect(store.records.map((r) => r.seq)).toEqual([4, 3, 2, 1])
    expect(store.records[1]).toBe(three)
    expect(store.records[2]).toBe(two)
  })

  it('keeps an event reload\'s failure shown until a reload succeeds', async () => {
    fake.replyWith('recent_audit', newest(2))
    const store = useActivityStore()
    await store.loadRecent()
    fake.fail('recent_audit', { code: 'audit_unreadable', message: 'the audit store is busy.' })
    const errors: (string | null)[] = []
    watch(() => store.error, (error) => errors.push(error), { flush: 'sync' })
    for (let i = 0; i < 2; i++) {
      store.onInvocationFinished()
      await flushPromises()
      await vi.advanceTimersByTimeAsync(EVENT_RELOAD_SPACING_MS)
    }
    expect(store.records).toHaveLength(2)
    expect(errors).toEqual(['the audit store is busy.'])
    fake.replyWith('recent_audit', newest(2))
    store.onInvocationFinished()
    await flushPromises()
    expect(errors).toEqual(['the audit store is busy.', null])
  })
})
