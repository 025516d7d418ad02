// Checks the bench's simulated service against what the program reads: every
// event passes the native reader's field tables (read from src/protocol, so a
// change there is seen here), requests settle, the pending list and the
// replies agree with what the events said, and the stream has the rates it
// claims. All in the world's own time: nothing here waits on a clock.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import { ServiceWorld, EVENT_RATES } from './pages-events-world.mjs'

const source = (path) => fs.readFileSync(new URL(`../${path}`, import.meta.url), 'utf8')
const START = Date.UTC(2026, 2, 3, 9, 30)

/** Steps a world `seconds` in 100 ms steps; every event with the world time it came at. */
function run(seconds, { seed = 1, scale = 1, each } = {}) {
  const world = new ServiceWorld(seed, { scale, startMs: START })
  const events = []
  for (let t = 100; t <= seconds * 1000; t += 100) {
    const batch = world.step(100)
    for (const event of batch) events.push({ at: t, event })
    each?.(world, batch, t)
  }
  return { world, events }
}

// ---- the native reader's tables ---------------------------------------------

/** C++ member types and field presence by record name, from the protocol headers. */
function readerTables() {
  const headers = ['src/protocol/events.hpp', 'src/protocol/state_events.hpp', 'src/protocol/pending.hpp'].map(source).join('\n')
  const records = new Map()
  const tags = new Map()
  for (const [, name, body] of headers.matchAll(/struct (\w+) \{([\s\S]*?)\n\};/g)) {
    const members = new Map()
    for (const line of body.split('\n')) {
      const tag = /kTag = "([^"]+)"/.exec(line)
      if (tag) tags.set(tag[1], name)
      const member = /^\s+((?:std::)?[\w:<>]+(?:<[\w:<>]+>)?)\s+(\w+)(?:\s*=[^;]*)?;/.exec(line)
      if (member && !line.includes('static')) members.set(member[2], member[1])
    }
    records.set(name, members)
  }
  const fields = new Map()
  for (const [, name, body] of source('src/protocol/event_fields.hpp').matchAll(/struct FieldTable<(\w+)> \{([\s\S]*?)\n\};/g)) {
    fields.set(name, [...body.matchAll(/(required|defaulted|optional)<&R::(\w+)>\("(\w+)"/g)].map(([, presence, member, key]) => ({ presence, member, key })))
  }
  return { records, tags, fields }
}

const UINT = { 'std::uint32_t': 2 ** 32 - 1, 'std::uint64_t': Number.MAX_SAFE_INTEGER }

/** Why `value` would fail the reader as a `type`, or null. */
function typeFault(tables, type, value, where) {
  const inner = /^std::(optional|vector)<(.+)>$/.exec(type)
  if (inner?.[1] === 'optional') return value === null ? null : typeFault(tables, inner[2], value, where)
  if (inner?.[1] === 'vector') {
    if (!Array.isArray(value)) return `${where} is not a list`
    for (const [i, item] of value.entries()) {
      const fault = typeFault(tables, inner[2], item, `${where}[${i}]`)
      if (fault) return fault
    }
    return null
  }
  if (type === 'std::string') return typeof value === 'string' ? null : `${where} is not a text`
  if (type === 'bool') return typeof value === 'boolean' ? null : `${where} is not a boolean`
  if (type in UINT) return Number.isInteger(value) && value >= 0 && value <= UINT[type] ? null : `${where} is not a ${type}`
  if (type === 'std::int32_t' || type === 'std::int64_t') return Number.isInteger(value) ? null : `${where} is not an integer`
  if (tables.fields.has(type)) return recordFault(tables, type, value, where)
  return `${where} has a type this check does not know: ${type}`
}

function recordFault(tables, name, value, where) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return `${where} is not an object`
  const members = tables.records.get(name)
  for (const { presence, member, key } of tables.fields.get(name)) {
    if (!(key in value)) {
      if (presence === 'required') return `${where} lacks ${key}`
      continue
    }
    const fault = typeFault(tables, members.get(member), value[key], `${where}.${key}`)
    if (fault) return fault
  }
  return null
}

/** Why the reader would drop this event line, or null. */
function readerFault(tables, event) {
  const name = tables.tags.get(event.event)
  if (!name) return `no reader for ${event.event}`
  // The sign-in request's record stands beside "event" as its payload.
  const members = tables.records.get(name)
  const body = tables.fields.has(name) ? name : members.get('payload')
  return recordFault(tables, body, event, event.event)
}

const LAB_PREFIXES = ['studio.', 'train.', 'publish.']

// What the twelve pages and the approval window ask the service for, read off
// the views, their stores and the native commands they call.
const PAGE_OPS = {
  'This computer': ['status', 'grants.list', 'capabilities.list', 'audit.recent', 'net.get', 'serve.get', 'models.list'],
  Machines: ['machines.list'],
  Secrets: ['secrets.overview', 'keeper.state', 'keeper.audit', 'vault.status', 'vault.runs', 'vault.kept'],
  Studio: ['studio.models', 'studio.engine', 'studio.runs'],
  Training: ['train.list', 'train.get', 'train.bases', 'studio.models'],
  Library: ['studio.models', 'publish.list'],
  Permissions: ['grants.list', 'capabilities.list'],
  'Plug-ins': ['plugins.list', 'models.list'],
  Lending: ['net.get', 'serve.get', 'models.list', 'models.available', 'pool.get', 'pool.status'],
  Network: ['mesh.get'],
  Activity: ['audit.recent', 'audit.verify'],
  Settings: ['status', 'diagnostics'],
  'approval window': ['status', 'front_end.identify', 'sign_in.pending'],
}

// The member each list command takes out of its reply (anything else reads as an empty list).
const LIST_MEMBERS = {
  'grants.list': 'grants', 'capabilities.list': 'capabilities', 'plugins.list': 'plugins', 'audit.recent': 'records',
  'studio.runs': 'runs', 'train.bases': 'bases', 'train.list': 'jobs', 'sign_in.pending': 'sign_ins',
}

const REQUESTS = [
  ['approval', 'invocation_id'],
  ['host_action', 'request_id'],
  ['keeper', 'id'],
  ['sign_in', 'sign_in_id'],
]

// ---- the checks ----------------------------------------------------------------

test('within a minute every kind of event arrives, and the native reader and the lab stores would take each one', () => {
  const tables = readerTables()
  assert.equal(tables.tags.size, 15, 'the protocol headers name the 15 service events')
  const { events } = run(60)
  const seen = new Set(events.map(({ event }) => event.event))
  const wanted = [
    ...tables.tags.keys(), 'studio.run', 'studio.prefill', 'studio.token', 'studio.done', 'studio.image.progress',
    'studio.image.preview', 'train.state', 'train.metric', 'train.eval', 'train.log', 'publish.state',
  ]
  assert.deepEqual(wanted.filter((name) => !seen.has(name)), [], 'kinds missing from the first minute')
  assert.deepEqual([...seen].filter((name) => !(name in EVENT_RATES)), [], 'kinds sent that the printed rates leave out')

  for (const { event } of events) {
    if (LAB_PREFIXES.some((prefix) => event.event.startsWith(prefix))) {
      // What the lab stores key events by; an event without it is ignored.
      if (event.event.startsWith('studio.')) assert.equal(typeof event.run_id, 'string', event.event)
      else if (event.event === 'train.state' || event.event === 'publish.state') assert.equal(typeof event.job?.id, 'string', event.event)
      else assert.equal(typeof event.id, 'string', event.event)
      if (event.event === 'train.metric') assert.ok(event.point.length === 7 && event.point.every(Number.isFinite), 'a metric point is seven numbers')
      continue
    }
    assert.equal(readerFault(tables, event), null)
    // The bridge keeps no sign-in that has no time left.
    if (event.event === 'sign_in.request') assert.ok(event.expires_in_ms > 0)
  }
})

test('every request is settled by its resolved event within a few seconds, and only once', () => {
  const { events } = run(120)
  for (const [kind, idKey] of REQUESTS) {
    const asked = new Map()
    const settled = new Set()
    for (const { at, event } of events) {
      const id = event[idKey]
      if (event.event === `${kind}.request`) {
        assert.ok(!asked.has(id), `${kind} id ${id} reused`)
        asked.set(id, at)
      } else if (event.event === `${kind}.resolved`) {
        assert.ok(asked.has(id), `${kind}.resolved for ${id} that was never asked`)
        assert.ok(!settled.has(id), `${kind} ${id} resolved twice`)
        assert.ok(at - asked.get(id) <= 3100, `${kind} ${id} resolved after ${at - asked.get(id)} ms`)
        settled.add(id)
      }
    }
    assert.ok(asked.size >= 40, `${kind}: ${asked.size} requests in two minutes`)
    // Only the last few seconds' requests may still be open.
    const open = [...asked].filter(([id]) => !settled.has(id))
    assert.ok(open.every(([, at]) => at > 120_000 - 3100), `${kind}: old requests never resolved`)
  }
})

test('the pending sign-ins reply and the waiting requests are exactly those asked and not yet resolved', () => {
  const open = Object.fromEntries(REQUESTS.map(([kind]) => [kind, new Set()]))
  let checked = 0
  run(60, {
    each: (world, batch) => {
      for (const event of batch) {
        for (const [kind, idKey] of REQUESTS) {
          if (event.event === `${kind}.request`) open[kind].add(event[idKey])
          if (event.event === `${kind}.resolved`) open[kind].delete(event[idKey])
        }
      }
      const listed = world.replies()['sign_in.pending'].sign_ins
      assert.deepEqual(new Set(listed.map((s) => s.sign_in_id)), open.sign_in)
      assert.ok(listed.every((s) => s.expires_in_ms > 0 && s.expires_in_ms <= 120_000))
      const waiting = world.waiting()
      assert.deepEqual(new Set(waiting.approvals.map((r) => r.invocation_id)), open.approval)
      assert.deepEqual(new Set(waiting.host_actions.map((r) => r.request_id)), open.host_action)
      assert.deepEqual(new Set(waiting.keeper_requests.map((r) => r.id)), open.keeper)
      assert.equal(world.replies().status.pending_approvals, open.approval.size)
      if (listed.length) checked++
    },
  })
  assert.ok(checked > 100, 'sign-ins were pending during most of the minute')
})

test('replies answer every operation the pages ask for, with real operation names and the lists the commands take out', () => {
  const header = source('src/protocol/request.hpp')
  const ops = new Set([...header.matchAll(/kOp = "([^"]+)"|KESTRUNE_EMPTY_OP\(\w+, "([^"]+)"\)/g)].map((m) => m[1] ?? m[2]))
  const { world } = run(5)
  const replies = world.replies()
  for (const [page, asked] of Object.entries(PAGE_OPS)) {
    for (const op of asked) assert.ok(op in replies, `${page} asks for ${op}, which has no reply`)
  }
  assert.deepEqual(Object.keys(replies).filter((op) => !ops.has(op)), [], 'replies to operations the program never sends')
  for (const [op, member] of Object.entries(LIST_MEMBERS)) assert.ok(Array.isArray(replies[op][member]), `${op} has no ${member} list`)
  // The native side refuses an operation the status does not list.
  const served = new Set(replies.status.ops)
  assert.deepEqual(Object.values(PAGE_OPS).flat().filter((op) => !served.has(op)), [])
  // No version: the page then never takes the service for an older build.
  assert.equal('version' in replies.status, false)
  assert.equal(new ServiceWorld(1, { startMs: START, version: '9.9.9' }).replies().status.version, '9.9.9')
})

test('each finished invocation adds its record at the top of the audit, newest first', () => {
  let grew = 0
  let before = null
  run(30, {
    each: (world, batch) => {
      const finished = batch.filter((e) => e.event === 'invocation.finished')
      const records = world.replies()['audit.recent'].records
      const previous = before
      before = records
      if (!previous || finished.length === 0) return
      const added = records[0].seq - previous[0].seq
      assert.equal(added, finished.length, 'one record per finished invocation')
      assert.equal(records[0].capability, finished[finished.length - 1].capability)
      assert.equal(records[0].prompted_user, finished[finished.length - 1].prompted_user)
      assert.ok(records.every((r, i) => i === 0 || r.seq < records[i - 1].seq), 'records newest first')
      assert.ok(records.length <= 200)
      grew++
    },
  })
  assert.ok(grew > 200)
})

test('state replies carry what the last state events said, and the live figures move', () => {
  const last = {}
  const moved = { kv: new Set(), have: new Set(), inUse: new Set() }
  run(90, {
    each: (world, batch, t) => {
      for (const event of batch) last[event.event] = event
      for (const event of batch) {
        if (event.event === 'serve.state') moved.kv.add(event.kv_bytes_used)
        if (event.event === 'pool.state') moved.inUse.add(event.memory_in_use_bytes)
        if (event.event === 'model.state' && event.reason === 'pull_progress') moved.have.add(event.in_flight[0].have_bytes)
      }
      if (t % 3000 !== 0 || !last['train.state'] || !last['publish.state'] || !last['session.state']) return
      const r = world.replies()
      const serve = last['serve.state']
      for (const key of ['enabled', 'paused', 'max_concurrent_requests', 'max_services', 'kv_quota_bytes', 'pause_on_battery']) {
        assert.equal(r['serve.get'].config[key], serve[key], `serve ${key}`)
      }
      assert.equal(r['serve.get'].in_flight, serve.in_flight)
      assert.equal(r['serve.get'].kv_bytes_used, serve.kv_bytes_used)
      assert.equal(r['serve.get'].services.filter((s) => s.state === 'active').length, serve.active_services)
      const net = last['net.state']
      for (const key of ['enabled', 'paused', 'cpu_cores', 'memory_bytes', 'max_concurrent', 'gpu_allowed', 'train_allowed']) {
        assert.equal(r['net.get'].config[key], net[key], `net ${key}`)
      }
      assert.equal(r['net.get'].running_attempts, net.running_attempts)
      // A pool event whose counts differ from the reply's lists makes the page reload.
      const pool = last['pool.state']
      assert.equal(r['pool.get'].plans.length, pool.plans)
      assert.equal(r['pool.get'].plans.filter((p) => p.ready).length, pool.ready_plans)
      assert.equal(r['pool.get'].holding.length, pool.holding)
      assert.equal(r['pool.get'].listening, pool.listening)
      assert.equal(r['pool.get'].memory_in_use_bytes, pool.memory_in_use_bytes)
      const mesh = last['mesh.state']
      assert.equal(r['mesh.get'].engine.peers.filter((p) => !p.is_self && p.online).length, mesh.peers_online)
      assert.equal(r['mesh.get'].config.enabled, mesh.enabled)
      const model = last['model.state']
      assert.deepEqual(r['models.list'].in_flight, model.in_flight)
      assert.equal(r['models.list'].resident.length, model.resident_count)
      assert.equal(r['models.list'].resident_bytes, model.resident_bytes)
      // The list is the service's live one: it may be a step or two ahead of the last state event.
      const trained = last['train.state'].job
      const listed = r['train.list'].jobs.find((j) => j.id === trained.id)
      assert.equal(listed.state, trained.state)
      assert.ok(listed.progress.step >= trained.progress.step && listed.progress.step <= trained.progress.step + 10)
      const published = last['publish.state'].job
      assert.deepEqual(r['publish.list'].jobs.find((j) => j.id === published.id), published)
      assert.equal(r.status.session_state, last['session.state'].state)
    },
  })
  assert.ok(moved.kv.size > 100 && moved.inUse.size > 50 && moved.have.size > 100, 'live figures change from event to event')
})

test('a download, a training job and a publication each run to their end and show in the replies', () => {
  let downloading = null
  let pulled = 0
  const { world, events } = run(420, {
    each: (world, batch) => {
      for (const event of batch) {
        if (event.event !== 'model.state') continue
        if (event.reason === 'pull_progress') downloading = event.in_flight[0].digest
        if (event.reason !== 'pull_done') continue
        const models = world.replies()['models.list']
        assert.ok(models.resident.some((m) => m.digest === downloading), 'a finished download is kept')
        assert.ok(models.recent[0].digest === downloading && models.recent[0].ok)
        pulled++
      }
    },
  })
  assert.ok(pulled >= 1, 'a download finished')
  const replies = world.replies()
  const jobs = events.filter(({ event }) => event.event === 'train.state').map(({ event }) => event.job)
  const done = jobs.filter((job) => job.state === 'done' || job.state === 'failed')
  assert.ok(done.length >= 1, 'a training job ended')
  assert.ok(new Set(jobs.map((job) => job.id)).size >= 2, 'a new job started after it')
  const imported = jobs.find((job) => job.state === 'done')?.result?.imported
  if (imported) assert.ok(replies['studio.models'].chat.some((m) => m.name === imported.name), 'a trained model is among the chat models')
  const publishedJob = events.map(({ event }) => event).find((e) => e.event === 'publish.state' && e.job.state === 'done')?.job
  assert.ok(publishedJob, 'a publication finished')
  assert.ok(replies['publish.list'].published.some((m) => m.name === publishedJob.name))
})

test('the stream keeps the rates it claims, scales with `scale`, and is the same for the same seed', () => {
  const seconds = 300
  const { events } = run(seconds)
  const counts = {}
  for (const { event } of events) counts[event.event] = (counts[event.event] ?? 0) + 1
  for (const [name, rate] of Object.entries(EVENT_RATES)) {
    if (rate < 1) continue
    const measured = (counts[name] ?? 0) / seconds
    assert.ok(Math.abs(measured - rate) <= rate * 0.3, `${name}: ${measured.toFixed(2)}/s against the ${rate.toFixed(2)}/s claimed`)
  }
  const total = events.length / seconds
  assert.ok(total >= 140 && total <= 260, `${total.toFixed(0)} events a second at scale 1`)
  const doubled = run(60, { scale: 2 }).events.length
  const single = events.filter(({ at }) => at <= 60_000).length
  assert.ok(Math.abs(doubled / single - 2) < 0.3, `scale 2 gives ${(doubled / single).toFixed(2)} times the events`)

  const again = run(20).events
  assert.deepEqual(again, events.filter(({ at }) => at <= 20_000), 'the same seed gives the same events')
  assert.notDeepEqual(run(20, { seed: 2 }).events, again, 'another seed gives other events')
})
