import { describe, expect, it } from 'vitest'
import { deferred, flushPromises } from '@/ipc/testing'
import { usePageStrip } from '@/views/shared/usePageStrip'
import { useViewTests } from '@/views/testing'
import MachinesView from './MachinesView.vue'
import { machinesStripText, othersSentence, runsAsSentence, stateWord } from './machineWords'
import { LIST_FAILED, OPEN_FAILED, useMachinesStore } from './machinesStore'

const view = useViewTests()
const fake = view.fake

const MACHINES = [
  { service_id: 'svc-a', label: 'Build box', state: 'resident', desktop: true, runs_as_kind: 'agent', runs_as: 'builder@hub.example' },
  { service_id: 'svc-b', label: 'Old laptop', state: 'parked', desktop: false },
  { service_id: 'svc-c', label: 'Lab', state: 'crashed' },
]


describe('machine wording', () => {
  it.each([
    ['resident', 'Awake'],
    ['parked', 'Asleep'],
    ['gone', 'Stopped'],
    [undefined, 'Stopped'],
  ])('state %s reads %s', (state, word) => {
    expect(stateWord(state)).toBe(word)
  })

  it.each([
    [{ runs_as_kind: 'agent', runs_as: 'builder@hub.example' }, 'Runs as builder, one of your agents'],
    [{ runs_as_kind: 'agent', runs_as: '@hub.example' }, 'Runs as @hub.example, one of your agents'],
    [{ runs_as_kind: 'agent', runs_as: 'plain' }, 'Runs as plain, one of your agents'],
    [{ runs_as_kind: 'agent', runs_as: '' }, null],
    [{ runs_as_kind: 'user', runs_as: 'someone' }, null],
  ])('runs-as of %o', (machine, sentence) => {
    expect(runsAsSentence(machine)).toBe(sentence)
  })

  it.each([
    [0, null],
    [-2, null],
    [1, 'Also running one other service on this computer.'],
    [3, 'Also running 3 other services on this computer.'],
  ])('others %i', (others, sentence) => {
    expect(othersSentence(others)).toBe(sentence)
  })

  it.each([
    [false, null, 'Service not running'],
    [true, null, ''],
    [true, [], 'No machines here'],
    [true, [{}], '1 machine here'],
    [true, [{}, {}], '2 machines here'],
  ])('strip when reachable %s with %o', (reachable, machines, text) => {
    expect(machinesStripText(reachable, machines)).toBe(text)
  })
})

describe('the machines store', () => {
  it('keeps the previous list when a reload fails', async () => {
    fake.reply('machines_list', { machines: MACHINES, others: 2 })
    const store = useMachinesStore()
    await store.load()
    fake.fail('machines_list', { code: 'bridge_timeout', message: 'slow' })
    await store.load()
    expect(store.machines).toHaveLength(3)
    expect(store.others).toBe(2)
    expect(store.error).toBe(LIST_FAILED)
    expect(store.loading).toBe(false)
  })

  it('opens with desktop false unless it is exactly true, and shows a failure under the machine until the next try', async () => {
    const store = useMachinesStore()
    fake.reply('open_machine_window', null)
    await store.open({ service_id: 'svc-x', label: 'X', desktop: 'yes' })
    expect(fake.callsOf('open_machine_window')[0].args).toEqual({ serviceId: 'svc-x', name: 'X', desktop: false })

    fake.fail('open_machine_window', { code: 'window_failed', message: '' })
    await store.open({ service_id: 'svc-x', label: 'X', desktop: true })
    expect(store.openError).toEqual(new Map([['svc-x', OPEN_FAILED]]))

    const held = deferred()
    fake.replyWith('open_machine_window', () => held.promise)
    const opening = store.open({ service_id: 'svc-x', label: 'X', desktop: true })
    expect(store.openError).toEqual(new Map())
    expect(store.opening).toEqual(new Map([['svc-x', true]]))
    held.resolve(null)
    await opening
    expect(store.opening).toEqual(new Map())
  })
})

describe('a failed open of a machine', () => {
  it.each([
    [{ code: 'bridge_timeout', message: 'the background service did not respond in time' }, OPEN_FAILED],
    [{ code: 'window_failed', message: 'The display went away.' }, 'The display went away.'],
  ])('reads %o as %s', async (failure, text) => {
    fake.fail('open_machine_window', failure)
    const store = useMachinesStore()
    await store.open({ service_id: 'svc-x', label: 'X', desktop: true })
    expect(store.openError).toEqual(new Map([['svc-x', text]]))
  })
})

async function mountView(reachable: boolean) {
  view.reach(reachable)
  const wrapper = await view.mountSettled(MachinesView)
  return wrapper
}

describe('MachinesView', () => {
  it('lists the machines with their state, lines and others, and writes the strip', async () => {
    fake.reply('machines_list', { machines: MACHINES, others: 1 })
    const wrapper = await mountView(true)
    const rows = wrapper.findAll('.machines__row')
    expect(rows.map((row) => row.find('.machines__name').text())).toEqual(['Build boxAwake', 'Old laptopAsleep', 'LabStopped'])
    expect(rows.map((row) => row.find('.y-badge').attributes('data-tone'))).toEqual(['ok', 'neutral', 'warn'])
    expect(rows[0].text()).toContain('Runs as builder, one of your agents')
    expect(rows[1].text()).toContain("Its system doesn't have the desktop yet.")
    expect(rows[2].text()).not.toContain("doesn't have the desktop")
    expect(wrapper.text()).toContain('Also running one other service on this computer.')
    expect(wrapper.text()).toContain('Machines on your other computers open in the ondrel.')
    expect(usePageStrip().strip.value).toBe('3 machines here')
    wrapper.unmount()
    expect(usePageStrip().strip.value).toBe('')
  })

  it('opens a machine with its "Open" button and shows a failure under its row', async () => {
    fake.reply('machines_list', { machines: MACHINES, others: 0 }).fail('open_machine_window', {
      code: 'window_failed',
      message: "the machine's window could not open: no display",
    })
    const wrapper = await mountView(true)
    await wrapper.get('button[aria-label="Open Old laptop"]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('open_machine_window')[0].args).toEqual({ serviceId: 'svc-b', name: 'Old laptop', desktop: false })
    expect(wrapper.findAll('.machines__row')[1].get('[role="alert"]').text()).toBe("the machine's window could not open: no display")
  })

  it('shows no alert for machines whose ids name object members', async () => {
    const odd = ['constructor', 'toString', '__proto__'].map((id) => ({ service_id: id, label: id, state: 'resident', desktop: true }))
    fake.reply('machines_list', { machines: odd, others: 0 })
    const wrapper = await mountView(true)
    expect(wrapper.findAll('.machines__row')).toHaveLength(3)
    expect(wrapper.find('[role="alert"]').exists()).toBe(false)
  })

  it('shows the empty state for no machines and reloads on "Refresh"', async () => {
    fake.reply('machines_list', { machines: [], others: 0 })
    const wrapper = await mountView(true)
    expect(wrapper.text()).toContain('None of your machines are on this computer')
    expect(usePageStrip().strip.value).toBe('No machines here')
    const refresh = wrapper.findAll('button').find((b) => b.text() === 'Refresh')!
    await refresh.trigger('click')
    await flushPromises()
    expect(fake.callsOf('machines_list')).toHaveLength(2)
  })

  it('asks for nothing while the service is down, and loads when it comes back', async () => {
    fake.reply('machines_list', { machines: MACHINES, others: 0 })
    const wrapper = await mountView(false)
    expect(usePageStrip().strip.value).toBe('Service not running')
    expect(wrapper.text()).toContain('Service not running')
    expect(fake.callsOf('machines_list')).toHaveLength(0)
    view.reach()
    await flushPromises()
    expect(fake.callsOf('machines_list')).toHaveLength(1)
    expect(wrapper.findAll('.machines__row')).toHaveLength(3)
  })

  it('says it is looking while the first list is on its way', async () => {
    fake.replyWith('machines_list', () => new Promise(() => {}))
    const wrapper = await mountView(true)
    expect(wrapper.text()).toContain('Looking for your machines…')
    expect(usePageStrip().strip.value).toBe('')
  })
})
