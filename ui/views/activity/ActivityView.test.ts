import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import { deferred, flushPromises } from '@/ipc/testing'
import { formatUnixTime } from '@/lib/format'
import { useConnectionStore } from '@/stores'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { useViewTests } from '@/views/testing'
import ActivityView from './ActivityView.vue'
import { useActivityStore } from './activityStore'

// Counted: a row drawn again formats its time again.
vi.mock('@/lib/format', async (importOriginal) => {
  const actual = await importOriginal<typeof import('@/lib/format')>()
  return { ...actual, formatUnixTime: vi.fn(actual.formatUnixTime) }
})

// Mounting whole pages is slow on a loaded machine; this bounds a stuck test, it times nothing.
const MOUNT_TIMEOUT_MS = 30_000

const view = useViewTests()
const fake = view.fake
let wrapper: VueWrapper | null = null

const NOW = new Date(2026, 11, 16, 12, 0)
const todayAt = (hour: number) => new Date(2026, 11, 16, hour).getTime() / 1000
const records = (count: number) =>
  Array.from({ length: count }, (_, i) => ({
    seq: count - i,
    recorded_at_unix: todayAt(i % 2 === 0 ? 9 : 0) - (i >= 2 ? 86_400 : 0),
    capability: `cap.${i}`,
    prompted_user: i === 0,
    outcome: i % 2 === 0 ? 'ok' : 'denied',
    reason_code: i % 2 === 0 ? '' : 'no_grant',
  }))

async function mountView() {
  wrapper = await view.mountSettled(ActivityView)
  return wrapper
}
const button = (label: string) => wrapper!.findAll('button').find((b) => b.text() === label)
const bodyRows = () => wrapper!.findAll('tbody tr')

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(NOW)
  fake.reply('get_status', { kill_switch_engaged: false }).reply('recent_audit', records(3))
  view.reach()
  usePageStrip().clearStrip()
})
afterEach(() => {
  vi.useRealTimers()
})

describe('ActivityView', { timeout: MOUNT_TIMEOUT_MS }, () => {
  it('lists the records as the service sent them and counts today in the strip', async () => {
    await mountView()
    expect(fake.callsOf('recent_audit').map((c) => c.args)).toEqual([{ limit: 100 }])
    expect(bodyRows().map((r) => r.findAll('td')[1].text())).toEqual(['cap.0', 'cap.1', 'cap.2'])
    const first = bodyRows()[0].findAll('td').map((td) => td.text())
    expect(first[2]).toBe('Yes')
    expect(first[3]).toBe('Done')
    expect(first[4]).toBe('')
    expect(bodyRows()[1].findAll('td')[4].text()).toBe('no_grant')
    expect(usePageStrip().strip.value).toBe('2 requests today · 1 denied')
  })

  it.each([
    [100, true],
    [99, false],
  ])('with %i records loaded offers "Load more": %s', async (count, offered) => {
    fake.reply('recent_audit', records(count))
    await mountView()
    expect(button('Load more') !== undefined).toBe(offered)
    if (!offered) return
    await button('Load more')!.trigger('click')
    await flushPromises()
    expect(fake.callsOf('recent_audit').map((c) => c.args)).toEqual([{ limit: 100 }, { limit: 200 }])
    expect(useActivityStore().lastLimit).toBe(200)
    // A finished request reloads with the grown limit.
    useActivityStore().onInvocationFinished()
    await flushPromises()
    expect(fake.callsOf('recent_audit').at(-1)!.args).toEqual({ limit: 200 })
  })

  it('draws a page of a hundred rows while filters and counts cover every loaded record', async () => {
    fake.reply('recent_audit', records(3000))
    await mountView()
    // The table draws a long page over a few frames, its footer last.
    await vi.waitFor(() => expect(wrapper!.find('.y-data-table__range').exists()).toBe(true), { timeout: 30_000 })
    expect(bodyRows()).toHaveLength(100)
    expect(wrapper!.get('.y-data-table__range').text()).toBe('1–100 of 3000')
    expect(usePageStrip().strip.value).toBe('2 requests today · 1 denied')
    const chip = (label: string) => wrapper!.findAll('.y-chip button').find((b) => b.text() === label)!
    await chip('Denied').trigger('click')
    expect(wrapper!.get('.y-data-table__range').text()).toBe('1–100 of 1500')
    expect(bodyRows().every((r) => r.findAll('td')[3].text() === 'Denied')).toBe(true)
  })

  it('redraws nothing when a finished request brings back the records shown', async () => {
    let updates = 0
    const countUpdates = { updated: () => updates++ }
    // A fresh copy per answer, as the shell parses each reply anew; a full page, so "Load more" shows.
    fake.replyWith('recent_audit', () => records(100))
    wrapper = await view.mountSettled(ActivityView, { global: { mixins: [countUpdates] } })
    await vi.waitFor(() => expect(wrapper!.find('.y-data-table__range').exists()).toBe(true), { timeout: 30_000 })
    await flushPromises()
    updates = 0
    useActivityStore().onInvocationFinished()
    await flushPromises()
    expect(fake.callsOf('recent_audit')).toHaveLength(2)
    expect(updates).toBe(0)

    fake.replyWith('recent_audit', () => records(100).map((r, i) => (i === 0 ? { ...r, outcome: 'failed' } : r)))
    await useActivityStore().loadRecent()
    await nextTick()
    expect(updates).toBeGreaterThan(0)
    expect(bodyRows()[0].findAll('td')[3].text()).toBe('Failed')
  })

  it('adds the row of a new request on top and drops the last, leaving the rows that stay as drawn and drawing only the new one', async () => {
    // A record's fields follow from its seq, as a real log's do.
    const newest = (top: number) =>
      Array.from({ length: 100 }, (_, i) => ({
        seq: top - i,
        recorded_at_unix: todayAt(0) + (top - i) * 60,
        capability: `cap.${top - i}`,
        prompted_user: (top - i) % 3 === 0,
        outcome: (top - i) % 2 === 0 ? 'ok' : 'denied',
        reason_code: (top - i) % 2 === 0 ? '' : 'no_grant',
      }))
    let top = 500
    fake.replyWith('recent_audit', () => newest(top))
    await mountView()
    await vi.waitFor(() => expect(wrapper!.find('.y-data-table__range').exists()).toBe(true), { timeout: 30_000 })
    const body = wrapper!.get('tbody').element
    const before = [...body.children]
    const changes: MutationRecord[] = []
    const observer = new MutationObserver((found) => changes.push(...found))
    observer.observe(body, { childList: true, subtree: true, characterData: true, attributes: true })
    vi.mocked(formatUnixTime).mockClear()

    top += 1
    useActivityStore().onInvocationFinished()
    await flushPromises()
    changes.push(...observer.takeRecords())
    observer.disconnect()

    const after = [...body.children]
    expect(after.map((row) => row.children[1].textContent!.trim())).toEqual(newest(501).map((r) => r.capability))
    expect(after.slice(1)).toEqual(before.slice(0, 99))
    expect(changes.filter((change) => change.target !== body)).toEqual([])
    expect(changes.flatMap((change) => [...change.addedNodes])).toEqual([after[0]])
    expect(changes.flatMap((change) => [...change.removedNodes])).toEqual([before[99]])
    expect(before).not.toContain(after[0])
    expect(vi.mocked(formatUnixTime).mock.calls).toEqual([[newest(501)[0].recorded_at_unix]])
  })

  it('filters by time and outcome chips and says when nothing matches', async () => {
    await mountView()
    const chip = (label: string) => wrapper!.findAll('.y-chip button').find((b) => b.text() === label)!
    await chip('Today').trigger('click')
    expect(bodyRows()).toHaveLength(2)
    await chip('This week').trigger('click')
    expect(bodyRows()).toHaveLength(3)
    await chip('This week').trigger('click')
    await chip('Timed out').trigger('click')
    expect(wrapper!.get('tbody').text()).toBe('No requests match these filters.')
    await chip('Denied').trigger('click')
    expect(bodyRows().map((r) => r.findAll('td')[1].text())).toEqual(['cap.1'])
    expect(wrapper!.findAll('.y-chip').map((c) => c.text())).not.toContain('Canceled')
  })

  it.each([
    ['a whole chain', { reply: { chain_intact: true, verified_count: 12, detail: null } }, 'ok', '12 records intact', null],
    ['a count the service left out', { reply: { chain_intact: true, verified_count: null, detail: null } }, 'ok', '0 records intact', null],
    ['a broken chain', { reply: { chain_intact: false, verified_count: null, detail: 'record 7 does not match its HMAC' } }, 'alert', 'Chain broken', 'record 7 does not match its HMAC'],
    ['a broken chain without detail', { reply: { chain_intact: false, verified_count: null, detail: null } }, 'alert', 'Chain broken', 'A record was altered or removed.'],
    ['a failure', { failure: { code: 'audit_unreadable', message: 'no answer' } }, 'alert', "Couldn't verify", 'no answer'],
    ['a time-out', { failure: { code: 'bridge_timeout', message: 'the background service did not respond in time' } }, 'alert', "Couldn't verify", "This computer couldn't check the chain just now. Try again in a moment."],
  ])('verifying %s', async (_what, answer, light, badge, problem) => {
    if ('reply' in answer) fake.reply('verify_audit', answer.reply)
    else fake.fail('verify_audit', answer.failure)
    await mountView()
    await button('Verify chain')!.trigger('click')
    await flushPromises()
    const status = wrapper!.get('.activity__badge')
    expect(status.attributes('data-state')).toBe(light)
    expect(status.text()).toBe(badge)
    const line = wrapper!.find('.activity__verify-problem')
    expect(line.exists() ? line.text() : null).toBe(problem)
  })

  it('hides the badge while a verification runs', async () => {
    const held = deferred()
    fake.reply('verify_audit', { chain_intact: true, verified_count: 1, detail: null })
    await mountView()
    await button('Verify chain')!.trigger('click')
    await flushPromises()
    fake.replyWith('verify_audit', () => held.promise)
    await button('Verify chain')!.trigger('click')
    expect(wrapper!.find('.activity__badge').exists()).toBe(false)
    held.resolve({ chain_intact: true, verified_count: 2, detail: null })
    await flushPromises()
    expect(wrapper!.get('.activity__badge').text()).toBe('2 records intact')
  })

  it('keeps the records of a failed reload, says the reload failed and tries again', async () => {
    await mountView()
    fake.fail('recent_audit', { code: 'bridge_timeout', message: 'the background service did not respond in time' })
    await useActivityStore().loadRecent()
    await nextTick()
    expect(wrapper!.get('[data-testid="reload-failed"] [role="alert"]').text()).toBe(
      "This computer couldn't list the requests just now. Showing what was loaded before.",
    )
    expect(wrapper!.findAll('tbody tr')).toHaveLength(3)
    expect(wrapper!.find('.activity__filters').exists()).toBe(true)

    fake.reply('recent_audit', [])
    await wrapper!.get('[data-testid="reload-failed"] button').trigger('click')
    await flushPromises()
    expect(fake.callsOf('recent_audit').at(-1)!.args).toEqual({ limit: 100 })
    expect(wrapper!.find('[data-testid="reload-failed"]').exists()).toBe(false)
    expect(wrapper!.text()).toContain('No requests yet.')
  })

  it('counts nothing in the strip until the records came, nor after they could not come', async () => {
    const audit = deferred()
    fake.reply('recent_audit', audit.promise)
    wrapper = view.mount(ActivityView)
    await flushPromises()
    expect(usePageStrip().strip.value).toBe('')
    audit.resolve([])
    await flushPromises()
    expect(usePageStrip().strip.value).toBe('0 requests today · 0 denied')
    wrapper.unmount()

    view.freshStores()
    view.reach()
    fake.fail('recent_audit', { code: 'audit_unreadable', message: 'The audit log is unreadable.' })
    await mountView()
    expect(usePageStrip().strip.value).toBe('')
  })

  it("shows a first load's failure alone, in the service's words", async () => {
    fake.fail('recent_audit', { code: 'audit_unreadable', message: 'The audit log is unreadable.' })
    await mountView()
    expect(wrapper!.get('[data-testid="reload-failed"] [role="alert"]').text()).toBe('The audit log is unreadable.')
    expect(wrapper!.text()).not.toContain('No requests yet.')
  })

  it('shows the service down in place of the page and reloads when it returns', async () => {
    await mountView()
    view.reach(false)
    await nextTick()
    expect(wrapper!.text()).toContain('Service not running')
    expect(usePageStrip().strip.value).toBe('Service not running')
    view.reach()
    await flushPromises()
    expect(fake.callsOf('recent_audit')).toHaveLength(2)
  })
})

describe('the kill switch on the Activity page', { timeout: MOUNT_TIMEOUT_MS }, () => {
  const killSwitch = () => wrapper!.get('.kill-switch [role="switch"]')

  it('stops all access through the service and shows it', async () => {
    fake.reply('set_kill_switch', { engaged: true })
    await mountView()
    expect(killSwitch().attributes('aria-checked')).toBe('false')
    await killSwitch().trigger('click')
    await flushPromises()
    expect(fake.callsOf('set_kill_switch').map((c) => c.args)).toEqual([{ engaged: true }])
    expect(killSwitch().attributes('aria-checked')).toBe('true')
    expect(wrapper!.get('.kill-switch').text()).toContain('All access stopped. Nothing can use this computer.')
  })

  it('shows a failed change beside the switch and puts it back', async () => {
    fake.fail('set_kill_switch', { code: 'bridge_timeout', message: 'the background service did not respond in time' })
    await mountView()
    await killSwitch().trigger('click')
    await flushPromises()
    expect(killSwitch().attributes('aria-checked')).toBe('false')
    expect(wrapper!.get('.kill-switch [role="alert"]').text()).toBe(
      "Access wasn't stopped: the kestrune service didn't answer in time.",
    )
  })

  it('follows a change made elsewhere', async () => {
    await mountView()
    const connection = useConnectionStore()
    connection.status = { ...connection.status, kill_switch_engaged: true }
    await nextTick()
    expect(killSwitch().attributes('aria-checked')).toBe('true')
  })
})
