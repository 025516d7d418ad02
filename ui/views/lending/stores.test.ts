import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toRaw } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { MODELS_TEXT, useModelsStore, type CatalogRef } from './modelsStore'
import { NET_TEXT, useNetStore } from './netStore'
import { normalizePoolState, POOL_TEXT, usePoolStore } from './poolStore'
import { LIVE_SPACING_MS } from '@/stores/live'
import { machineDefaults, SERVE_TEXT, useServeStore } from './serveStore'

let fake: FakeShell

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => removeFakeShell())

const entry = (digest: string, extra: Partial<CatalogRef> = {}): CatalogRef => ({
  digest,
  signature: 'sig',
  signing_kid: 'kid',
  name: digest,
  size_bytes: 1,
  format: 'gguf',
  family: 'f',
  quantization: 'q4',
  context_len: 4096,
  license: 'mit',
  mmproj_digest: '',
  ...extra,
})

describe('net store', () => {
  it('an event before the first load only loads', async () => {
    const net = useNetStore()
    fake.reply('net_get', { config: { enabled: true } })
    net.onNetStateEvent({ enabled: false, running_attempts: 3 })
    await flushPromises()
    expect(fake.callsOf('net_get')).toHaveLength(1)
    expect(net.state).toEqual({ config: { enabled: true } })
  })

  it('an event replaces config and power at once, then reloads the rest', async () => {
    const net = useNetStore()
    const reload = deferred()
    fake.reply('net_get', { config: { enabled: false }, detected: { cpu_cores: 8 } })
    await net.load()
    fake.replyWith('net_get', () => reload.promise)
    net.onNetStateEvent({
      enabled: true, paused: true, cpu_cores: 2, memory_bytes: 5, max_concurrent: 3, gpu_allowed: false,
      pause_on_battery: true, on_battery: true, auto_paused: true, kill_switch_engaged: false, running_attempts: 1,
    })
    expect(net.state).toMatchObject({
      config: { enabled: true, paused: true, cpu_cores: 2, memory_bytes: 5, max_concurrent: 3, train_allowed: false },
      power: { on_battery: true, pause_on_battery: true, auto_paused: true },
      running_attempts: 1,
      detected: { cpu_cores: 8 },
    })
    expect(fake.callsOf('net_get')).toHaveLength(2)
    reload.resolve({ config: { enabled: true }, offer: { enabled: true } })
    await flushPromises()
    expect(net.state).toEqual({ config: { enabled: true }, offer: { enabled: true } })
  })

  describe('under a stream of events', () => {
    const event = (running: number) => ({
      enabled: true, paused: false, cpu_cores: 2, memory_bytes: 5, max_concurrent: 3, gpu_allowed: false,
      pause_on_battery: true, on_battery: false, auto_paused: false, kill_switch_engaged: false, running_attempts: running,
    })
    beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }))
    afterEach(() => vi.useRealTimers())

    it('draws the first event at once and then the latest once a spacing, reloading once a spacing, the last event always followed by a reload', async () => {
      const net = useNetStore()
      fake.reply('net_get', { config: { enabled: true }, running_attempts: 0 })
      await net.load()
      const reloads = () => fake.callsOf('net_get').length - 1
      fake.replyWith('net_get', () => new Promise(() => {})) // the reloads stay away: only the events draw

      net.onNetStateEvent(event(1))
      expect(net.state?.running_attempts).toBe(1)
      for (const running of [2, 3, 4]) net.onNetStateEvent(event(running))
      expect(net.state?.running_attempts).toBe(1)
      await vi.advanceTimersByTimeAsync(LIVE_SPACING_MS)
      expect(net.state?.running_attempts).toBe(4)
      expect(reloads()).toBe(1)

      fake.reply('net_get', { config: { enabled: true }, running_attempts: 9 })
      await vi.advanceTimersByTimeAsync(LIVE_SPACING_MS * 4)
      expect(reloads()).toBe(1) // the first reload still runs
    })

    it('ends a burst with a reload that began after its last event, a spacing after the one before', async () => {
      const net = useNetStore()
      let answer = 0
      fake.replyWith('net_get', async () => ({ config: { enabled: true }, running_attempts: answer++ }))
      await net.load()
      for (const running of [1, 2, 3]) net.onNetStateEvent(event(running))
      await flushPromises()
      expect(fake.callsOf('net_get')).toHaveLength(2)
      await vi.advanceTimersByTimeAsync(LIVE_SPACING_MS - 1)
      expect(fake.callsOf('net_get')).toHaveLength(2)
      await vi.advanceTimersByTimeAsync(1)
      expect(fake.callsOf('net_get')).toHaveLength(3)
      await vi.advanceTimersByTimeAsync(LIVE_SPACING_MS * 4)
      expect(fake.callsOf('net_get')).toHaveLength(3)
      // The reply of the reload that came last stands; the events kept meanwhile were older.
      expect(net.state?.running_attempts).toBe(2)
    })

    it.each([
      ['a load', (net: ReturnType<typeof useNetStore>) => net.load()],
      ['a save', (net: ReturnType<typeof useNetStore>) => net.apply({ paused: true })],
    ])('never lets an event kept for the end of the spacing undo the reply of %s asked for after it', async (_, ask) => {
      const net = useNetStore()
      fake.reply('net_get', { config: { enabled: true }, running_attempts: 0 })
      await net.load()
      fake.replyWith('net_get', () => new Promise(() => {}))
      net.onNetStateEvent(event(1))
      net.onNetStateEvent(event(2))
      fake.reply('net_get', { config: { enabled: true }, running_attempts: 9 })
      fake.reply('net_set', { config: { enabled: true, paused: true }, running_attempts: 9 })
      await ask(net)
      expect(net.state?.running_attempts).toBe(9)
      await vi.advanceTimersByTimeAsync(LIVE_SPACING_MS)
      expect(net.state?.running_attempts).toBe(9)
    })

    it('takes a reply by changing only what differs: records that stayed the same stay the same objects', async () => {
      const net = useNetStore()
      const reply = { config: { enabled: true, cpu_cores: 2 }, detected: { cpu_cores: 8, gpu: null }, recent_runs: [{ attempt_id: 'a' }] }
      fake.reply('net_get', reply)
      await net.load()
      const held = toRaw(net.state)
      const detected = toRaw(net.state?.detected)
      const revision = net.revision
      fake.reply('net_get', { ...structuredClone(reply), running_attempts: 1 })
      await net.load()
      expect(toRaw(net.state)).toBe(held)
      expect(toRaw(net.state?.detected)).toBe(detected)
      expect(net.state?.running_attempts).toBe(1)
      // Every reply counts, so a slider the user left moved goes back to the setting.
      expect(net.revision).toBe(revision + 1)
    })
  })

  it('a failed setter keeps the state and shows the message; the next action clears it', async () => {
    const net = useNetStore()
    fake.reply('net_get', { config: { paused: false } })
    await net.load()
    fake.fail('net_set', { code: 'unknown', message: 'no answer' })
    await net.apply({ paused: true })
    expect(net.state).toEqual({ config: { paused: false } })
    expect(net.error).toBe('no answer')
    expect(fake.callsOf('net_set')[0].args).toMatchObject({ paused: true, cpuCores: null, enabled: null })
    await net.load()
    expect(net.error).toBeNull()
  })

  it('a slow save keeps only its own setting busy', async () => {
    const net = useNetStore()
    const slow = deferred()
    fake.replyWith('net_set', () => slow.promise)
    const pending = net.apply({ paused: true })
    expect(net.isBusy('paused')).toBe(true)
    expect(net.isBusy('cpu_cores', 'memory_bytes')).toBe(false)
    expect(net.saving).toBe(true)
    slow.resolve({ config: { paused: true } })
    await pending
    expect(net.isBusy('paused')).toBe(false)
    expect(net.saving).toBe(false)
  })
})

describe('serve store', () => {
  async function withDisabled(list: string[]) {
    const serve = useServeStore()
    fake.reply('serve_get', { config: { disabled_services: list } }).replyWith('serve_set', () => ({}))
    await serve.load()
    return serve
  }

  it.each([
    ['disabling one already off sends the list unchanged', ['a', 'b'], 'a', false, ['a', 'b']],
    ['disabling appends', ['a'], 'b', false, ['a', 'b']],
    ['enabling removes every copy', ['a', 'b', 'a'], 'a', true, ['b']],
    ['enabling the last one sends an empty list', ['a'], 'a', true, []],
  ])('%s', async (_, list, id, enabled, sent) => {
    const serve = await withDisabled(list)
    await serve.setServiceEnabled(id, enabled)
    expect(fake.callsOf('serve_set')[0].args?.disabledServices).toEqual(sent)
  })

  it('card lending sends only the keys chosen, bytes cut to whole and never negative', async () => {
    const serve = await withDisabled([])
    await serve.setCardLending({ machine_gpu: true })
    await serve.setCardLending({ machine_gpu_memory_bytes: 1.9, machine_gpu_total_bytes: -5 })
    await serve.setInternetAllowance(2.7)
    const [first, second, third] = fake.callsOf('serve_set').map((c) => c.args ?? {})
    const given = (args: Record<string, unknown>) => Object.fromEntries(Object.entries(args).filter(([, v]) => v !== null))
    expect(given(first)).toEqual({ machineGpu: true })
    expect(given(second)).toEqual({ machineGpuMemoryBytes: 1, machineGpuTotalBytes: 0 })
    expect(given(third)).toEqual({ egressBytesPerDay: 2 })
  })

  it('reads machine defaults, no screen speed and no card before the service reports them', async () => {
    const serve = useServeStore()
    expect(serve.machines).toEqual(machineDefaults)
    expect(serve.machinesOffered).toBe(true)
    expect(serve.screenSpeed).toBeNull()
    fake.reply('serve_get', {
      machines: { ...machineDefaults, max_resident: 0, machine_bandwidth_bytes_per_second: 1024, bandwidth_bytes_per_second: 4096 },
    })
    await serve.load()
    expect(serve.machinesOffered).toBe(false)
    expect(serve.screenSpeed).toEqual({ each: 1024, total: 4096 })
    expect(serve.card).toBeNull()
    expect(serve.egressAvailable).toBe(false)
  })

  it('an event keeps the other settings and takes the hosting ones', async () => {
    const serve = await withDisabled(['x'])
    fake.reply('serve_get', { reloaded: true })
    serve.onServeStateEvent({ enabled: true, paused: false, max_concurrent_requests: 4, channel: 'open', in_flight: 2 })
    expect(serve.state?.config).toMatchObject({ disabled_services: ['x'], enabled: true, max_concurrent_requests: 4 })
    expect(serve.state?.channel).toBe('open')
    await flushPromises()
    expect(serve.state).toEqual({ reloaded: true })
  })
})

describe('models store', () => {
  const downloading = {
    in_flight: [
      { digest: 'a', name: 'A', have_bytes: 1, total_bytes: 100 },
      { digest: 'b', name: 'B', have_bytes: 0, total_bytes: 0 },
    ],
    resident: [],
  }

  it('progress moves the downloads it names, keeps a known total, and does not reload', async () => {
    const models = useModelsStore()
    fake.reply('models_list', downloading)
    await models.load()
    models.onModelStateEvent({
      reason: 'pull_progress',
      in_flight: [
        { digest: 'a', have_bytes: 40, total_bytes: 0 },
        { digest: 'b', have_bytes: 7, total_bytes: 50 },
        { digest: 'stranger', have_bytes: 9, total_bytes: 9 },
      ],
    })
    await flushPromises()
    expect(models.state?.in_flight).toEqual([
      { digest: 'a', name: 'A', have_bytes: 40, total_bytes: 100 },
      { digest: 'b', name: 'B', have_bytes: 7, total_bytes: 50 },
    ])
    expect(fake.callsOf('models_list')).toHaveLength(1)
  })

  it('any other reason reloads the whole state', async () => {
    const models = useModelsStore()
    fake.reply('models_list', downloading)
    await models.load()
    models.onModelStateEvent({ reason: 'pulled', in_flight: [] })
    await flushPromises()
    expect(fake.callsOf('models_list')).toHaveLength(2)
  })

  it('pages through the catalog with the filter, and stops after ten pages', async () => {
    const models = useModelsStore()
    let page = 0
    fake.replyWith('models_available', () => ({ refs: [entry(`d${page++}`)], next_page_token: `t${page}` }))
    await models.loadCatalog('llama')
    const calls = fake.callsOf('models_available')
    expect(calls).toHaveLength(10)
    expect(calls[0].args).toEqual({ filter: 'llama', pageToken: '', pageSize: 200 })
    expect(calls[1].args).toEqual({ filter: 'llama', pageToken: 't1', pageSize: 200 })
    expect(models.catalog).toHaveLength(10)
  })

  it('keeps no more of a page than it asked for, and asks no further of a service that sends more', async () => {
    const models = useModelsStore()
    const flood = Array.from({ length: 5000 }, (_, i) => entry(`d${i}`))
    fake.reply('models_available', { refs: flood, next_page_token: 'more' })
    await models.loadCatalog('')
    expect(fake.callsOf('models_available')).toHaveLength(1)
    expect(models.catalog).toHaveLength(200)
    expect(models.catalog?.[0].digest).toBe('d0')
  })

  it('stops paging once a newer search has taken over', async () => {
    const models = useModelsStore()
    const first = deferred()
    fake.replyWith('models_available', (args) =>
      args?.filter === 'old' && args.pageToken === '' ? first.promise : { refs: [entry('x')], next_page_token: 'more' },
    )
    const older = models.loadCatalog('old')
    const newer = models.loadCatalog('new')
    first.resolve({ refs: [entry('o')], next_page_token: 'more' })
    await Promise.all([older, newer])
    expect(fake.callsOf('models_available').filter((c) => c.args?.filter === 'old')).toHaveLength(1)
  })

  it('a failed page fails the fetch and keeps the list it had', async () => {
    const models = useModelsStore()
    fake.reply('models_available', { refs: [entry('keep')] })
    await models.loadCatalog('')
    fake.replyWith('models_available', (args) => {
      if (args?.pageToken === '') return { refs: [entry('x')], next_page_token: 'more' }
      throw new Error(JSON.stringify({ code: 'bridge_timeout', message: 'slow' }))
    })
    await models.loadCatalog('x')
    expect(models.catalog?.map((e) => e.digest)).toEqual(['keep'])
    expect(models.catalogError).toBe('slow')
    expect(models.catalogLoading).toBe(false)
  })

  it('an older, slower search never overwrites a newer one', async () => {
    const models = useModelsStore()
    const slow = deferred()
    fake.replyWith('models_available', (args) =>
      args?.filter === 'l' ? slow.promise : { refs: [entry('newer')] },
    )
    const first = models.loadCatalog('l')
    await models.loadCatalog('ll')
    expect(models.catalogLoading).toBe(false)
    slow.resolve({ refs: [entry('older')] })
    await first
    expect(models.catalog?.map((e) => e.digest)).toEqual(['newer'])
    expect(models.catalogLoading).toBe(false)
  })

  describe('pulling a model with a vision file', () => {
    const model = entry('m', { name: 'Seer', mmproj_digest: 'v' })

    it('sends nothing and says why when the vision file is not published', async () => {
      const models = useModelsStore()
      fake.reply('models_available', { refs: [model] })
      await models.loadCatalog('')
      await models.pull(model)
      expect(fake.callsOf('models_pull')).toHaveLength(0)
      expect(models.error).toBe(
        "Seer needs a second file to see images, and it isn't in the list your Kelmar publishes — whoever published the model should re-publish it with its vision file.",
      )
    })

    it('pulls a vision file found only in a fresh fetch first, without storing that fetch', async () => {
      const models = useModelsStore()
      fake.reply('models_list', { resident: [], in_flight: [] }).reply('models_pull', {})
      await models.load()
      fake.reply('models_available', { refs: [model] })
      await models.loadCatalog('seer')
      fake.reply('models_available', { refs: [model, entry('v')] })
      await models.pull(model)
      expect(fake.callsOf('models_pull').map((c) => c.args?.digest)).toEqual(['v', 'm'])
      expect(models.catalog?.map((e) => e.digest)).toEqual(['m'])
    })

    it.each([
      ['kept', { resident: [{ digest: 'v' }], in_flight: [] }],
      ['downloading', { resident: [], in_flight: [{ digest: 'v' }] }],
    ])('pulls only the model when the vision file is %s', async (_, listed) => {
      const models = useModelsStore()
      fake.reply('models_list', listed).reply('models_pull', {})
      await models.load()
      fake.reply('models_available', { refs: [model, entry('v')] })
      await models.loadCatalog('')
      await models.pull(model)
      expect(fake.callsOf('models_pull').map((c) => c.args?.digest)).toEqual(['m'])
    })

    it('does not pull the model when the vision file fails', async () => {
      const models = useModelsStore()
      fake.reply('models_available', { refs: [model, entry('v')] })
      fake.fail('models_pull', { code: 'no_disk_budget', message: 'no budget' })
      await models.loadCatalog('')
      await models.pull(model)
      expect(fake.callsOf('models_pull').map((c) => c.args?.digest)).toEqual(['v'])
      expect(models.error).toBe('no budget')
    })
  })

  it('a dry run and a clean-up exclude each other', async () => {
    const models = useModelsStore()
    fake.reply('models_prune', { items: [], bytes_freed: 0 }).reply('models_list', {})
    await models.inspectCleanup()
    expect(fake.callsOf('models_prune')[0].args).toEqual({ olderThanSecs: 0, dryRun: true })
    expect(models.pruneable).toEqual({ items: [], bytes_freed: 0 })
    await models.cleanUp()
    expect(models.pruneable).toBeNull()
    expect(models.pruned).toEqual({ items: [], bytes_freed: 0 })
    await models.inspectCleanup()
    expect(models.pruned).toBeNull()
  })

  it('marks catalog entries kept or downloading', async () => {
    const models = useModelsStore()
    fake.reply('models_list', { resident: [{ digest: 'k' }], in_flight: [{ digest: 'p' }] })
    fake.reply('models_available', { refs: [entry('k'), entry('p'), entry('n')] })
    await models.load()
    await models.loadCatalog('')
    expect(models.catalogView.map((e) => [e.digest, e.resident, e.pulling])).toEqual([
      ['k', true, false],
      ['p', false, true],
      ['n', false, false],
    ])
  })
})

describe('pool store', () => {
  it('gives a reply without config the pool defaults, and keeps a missing reply null', () => {
    expect(normalizePoolState(null)).toBeNull()
    const state = normalizePoolState({ label: 'desk', plans: null })
    expect(state?.config).toEqual({
      enabled: false, memory_budget_bytes: null, listen_port: 47510, compute_port: 47511, encoding: 'f32',
      pause_on_battery: true, force_cpu: false, auto_up: true,
    })
    expect(state).toMatchObject({
      label: 'desk', thermal: 'unknown', listening: null, address: null, plans: [], peers: [], holding: [],
      memory_budget_bytes: 0, kill_switch_engaged: false,
    })
  })

  const loaded = {
    config: { enabled: true },
    listening: '10.0.0.2:47510',
    label: 'desk',
    plans: [{ digest: 'p' }],
    holding: [],
    memory_budget_bytes: 1,
  }
  const event = {
    enabled: true, listening: '10.0.0.2:47510', label: 'desk-2', memory_budget_bytes: 9, memory_in_use_bytes: 3,
    kill_switch_engaged: false, plans: 1, ready_plans: 0, holding: 0, on_battery: false, thermal: 'nominal',
  }

  it('patches amounts and label in place without reloading when counts and flags match', async () => {
    const pool = usePoolStore()
    fake.reply('pool_get', loaded)
    await pool.load()
    const before = pool.state
    pool.onPoolStateEvent(event)
    await flushPromises()
    expect(fake.callsOf('pool_get')).toHaveLength(1)
    expect(pool.state).toBe(before)
    expect(pool.state).toMatchObject({ label: 'desk-2', memory_budget_bytes: 9, memory_in_use_bytes: 3 })
  })

  it.each([
    ['one more plan', { plans: 2 }],
    ['holding a part', { holding: 1 }],
    ['lending turned off', { enabled: false }],
    ['not listening', { listening: null }],
    ['the kill switch', { kill_switch_engaged: true }],
  ])('reloads on %s', async (_, change) => {
    const pool = usePoolStore()
    fake.reply('pool_get', loaded)
    await pool.load()
    pool.onPoolStateEvent({ ...event, ...change })
    await flushPromises()
    expect(fake.callsOf('pool_get')).toHaveLength(2)
  })

  it('plans with only the catalog members the planner takes, then refreshes', async () => {
    const pool = usePoolStore()
    fake.reply('pool_plan', {}).reply('pool_status', loaded)
    const devices = ['laptop']
    await pool.plan({ ...entry('m'), has_chunk_manifest: true, resident: false, pulling: true, id: 'x', op: 'y' }, devices)
    const args = fake.callsOf('pool_plan')[0].args
    expect(Object.keys(args?.model as object).sort()).toEqual(
      ['context_len', 'digest', 'family', 'format', 'has_chunk_manifest', 'license', 'mmproj_digest', 'name',
        'quantization', 'signature', 'signing_kid', 'size_bytes'].sort(),
    )
    expect(args?.devices).toEqual(['laptop'])
    expect(args?.devices).not.toBe(devices)
    expect(args?.kvHeadroomBytes).toBeNull()
    expect(fake.callsOf('pool_status')).toHaveLength(1)
  })

  it('a slow plan keeps the settings and the other plans usable', async () => {
    const pool = usePoolStore()
    const slow = deferred()
    fake.replyWith('pool_up', () => slow.promise).reply('pool_get', loaded)
    const starting = pool.up('p')
    expect(pool.isBusy('plan:p')).toBe(true)
    expect(pool.isBusy('plan:q', 'enabled', 'memory_budget_bytes')).toBe(false)
    expect(pool.saving).toBe(true)
    slow.resolve({})
    await starting
    expect(pool.saving).toBe(false)
  })

  it('a failed plan skips the refresh and keeps the state', async () => {
    const pool = usePoolStore()
    fake.reply('pool_get', loaded)
    await pool.load()
    fake.fail('pool_plan', { code: 'bad', message: 'no peers' })
    await pool.plan(entry('m'), ['a'])
    expect(fake.callsOf('pool_status')).toHaveLength(0)
    expect(pool.error).toBe('no peers')
    expect(pool.saving).toBe(false)
    expect(pool.state?.label).toBe('desk')
  })
})

describe('the lending stores on a time-out', () => {
  const timeout = { code: 'bridge_timeout', message: 'the background service did not respond in time' }
  const net = () => useNetStore()
  const serve = () => useServeStore()
  const models = () => useModelsStore()
  const pool = () => usePoolStore()
  it.each([
    ['net_get', async () => { await net().load(); return net().error }, NET_TEXT.loadTimedOut],
    ['net_set', async () => { await net().apply({ paused: true }); return net().error }, NET_TEXT.saveTimedOut],
    ['serve_get', async () => { await serve().load(); return serve().error }, SERVE_TEXT.loadTimedOut],
    ['serve_set', async () => { await serve().apply({ enabled: true }); return serve().error }, SERVE_TEXT.saveTimedOut],
    ['models_list', async () => { await models().load(); return models().error }, MODELS_TEXT.loadTimedOut],
    ['models_config_set', async () => { await models().applyConfig({ auto_evict: true }); return models().error }, MODELS_TEXT.saveTimedOut],
    ['models_pull', async () => { await models().pull(entry('d1')); return models().error }, MODELS_TEXT.pullTimedOut],
    ['models_rm', async () => { await models().remove('d1'); return models().error }, MODELS_TEXT.removeTimedOut],
    ['models_rm', async () => { await models().cancelPull('d1'); return models().error }, MODELS_TEXT.cancelTimedOut],
    ['models_prune', async () => { await models().inspectCleanup(); return models().error }, MODELS_TEXT.inspectTimedOut],
    ['models_prune', async () => { await models().cleanUp(); return models().error }, MODELS_TEXT.cleanUpTimedOut],
    ['pool_get', async () => { await pool().load(); return pool().error }, POOL_TEXT.loadTimedOut],
    ['pool_set', async () => { await pool().apply({ enabled: true }); return pool().error }, POOL_TEXT.changeTimedOut],
  ])('a time-out of %s reads as %s, not the bridge\'s words', async (cmd, act, sentence) => {
    fake.fail(cmd, timeout)
    expect(await act()).toBe(sentence)
  })
})
