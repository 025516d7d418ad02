// Every store that loads on demand and on events: when two loads of the same
// data overlap and the older one answers last, the newer answer stays and the
// older one's failure says nothing; an answer written after a load was asked
// for (a save's reply, an event's record) is not undone by that load.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { deferred, flushPromises, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { EVENTS } from '@/ipc'
import { useConnectionStore } from '@/stores'
import { useActivityStore } from '@/views/activity/activityStore'
import { useLibraryStore } from '@/views/lab/libraryStore'
import { useLabModelsStore } from '@/views/lab/models'
import { useModelsStore } from '@/views/lending/modelsStore'
import { useNetStore } from '@/views/lending/netStore'
import { usePoolStore } from '@/views/lending/poolStore'
import { useServeStore } from '@/views/lending/serveStore'
import { useMachinesStore } from '@/views/machines/machinesStore'
import { useMeshStore } from '@/views/network/meshStore'
import { useGrantsStore } from '@/views/permissions/grantsStore'
import { usePluginsStore } from '@/views/plugins/pluginsStore'
import { useKeeperStore } from '@/views/secrets/keeper'
import { useSecretsStore } from '@/views/secrets/secrets'
import { useVaultStore } from '@/views/secrets/vault'
import { useDiagnosticsStore } from '@/views/settings/diagnostics'
import { useStudioStore } from '@/views/studio/studioStore'
import { useTrainingStore } from '@/views/training/trainingStore'

let fake: FakeShell

beforeEach(() => {
  fake = installFakeShell()
  setActivePinia(createPinia())
})
afterEach(() => removeFakeShell())

type Version = 'older' | 'newer'
type Held = ReturnType<typeof deferred<unknown>>

/** Holds every call of the commands open, in the order they came. */
function holdCalls(commands: readonly string[]): [command: string, call: Held][] {
  const held: [string, Held][] = []
  for (const command of commands) {
    fake.replyWith(command, () => {
      const call = deferred<unknown>()
      held.push([command, call])
      return call.promise
    })
  }
  return held
}

interface Load {
  store: string
  /** Each command the load sends, with its answer for a version of the data. */
  answers: Record<string, (version: Version) => unknown>
  /** Starts the older load; the newer one is `newer`, or another of these. */
  older(): unknown
  newer?(): unknown
  /** What the store holds of the data. */
  shown(): unknown
  /** The store's failure text, when it keeps one. */
  error?(): unknown
  /** The store's loading flag, when it has one. */
  loading?(): boolean
}

const LOADS: Load[] = [
  { store: 'net', answers: { net_get: (v) => ({ config: { enabled: v === 'newer' } }) }, older: () => useNetStore().load(), shown: () => useNetStore().state, error: () => useNetStore().error, loading: () => useNetStore().loading },
  { store: 'serve', answers: { serve_get: (v) => ({ config: { enabled: v === 'newer' } }) }, older: () => useServeStore().load(), shown: () => useServeStore().state, error: () => useServeStore().error, loading: () => useServeStore().loading },
  { store: 'mesh', answers: { mesh_get: (v) => ({ config: { enabled: v === 'newer' } }) }, older: () => useMeshStore().load(), shown: () => useMeshStore().state, error: () => useMeshStore().error },
  { store: 'pool', answers: { pool_get: (v) => ({ label: v }) }, older: () => usePoolStore().load(), shown: () => usePoolStore().state?.label, error: () => usePoolStore().error },
  {
    store: 'pool, a status read overtaken by a load',
    answers: { pool_status: (v) => ({ label: v }), pool_get: (v) => ({ label: v }) },
    older: () => usePoolStore().refresh(),
    newer: () => usePoolStore().load(),
    shown: () => usePoolStore().state?.label,
    error: () => usePoolStore().error,
  },
  { store: 'models', answers: { models_list: (v) => ({ resident_bytes: v === 'newer' ? 2 : 1 }) }, older: () => useModelsStore().load(), shown: () => useModelsStore().state, error: () => useModelsStore().error, loading: () => useModelsStore().loading },
  { store: 'lab models', answers: { studio_models: (v) => ({ chat: [{ name: v }] }) }, older: () => useLabModelsStore().load(), shown: () => useLabModelsStore().chat, error: () => useLabModelsStore().error, loading: () => useLabModelsStore().loading },
  { store: 'studio engine', answers: { studio_engine: (v) => ({ state: v }) }, older: () => useStudioStore().loadEngine(), shown: () => useStudioStore().engine, error: () => useStudioStore().engineError },
  {
    store: 'studio runs',
    answers: { studio_runs: (v) => [{ run_id: 'r-1', kind: 'chat', phase: v === 'newer' ? 'done' : 'generating' }] },
    older: () => useStudioStore().loadRuns(),
    shown: () => useStudioStore().runs.get('r-1')?.phase,
  },
  {
    store: 'activity',
    answers: { recent_audit: (v) => [{ seq: v === 'newer' ? 2 : 1, recorded_at_unix: 1, capability: v, prompted_user: false, outcome: 'ok', reason_code: '' }] },
    older: () => useActivityStore().loadRecent(),
    shown: () => useActivityStore().records,
    error: () => useActivityStore().error,
    loading: () => useActivityStore().loading,
  },
  {
    store: "activity, an event's reload overtaken by a load",
    answers: { recent_audit: (v) => [{ seq: v === 'newer' ? 2 : 1, recorded_at_unix: 1, capability: v, prompted_user: false, outcome: 'ok', reason_code: '' }] },
    older: () => useActivityStore().onInvocationFinished(),
    newer: () => useActivityStore().loadRecent(),
    shown: () => useActivityStore().records,
    error: () => useActivityStore().error,
  },
  { store: 'machines', answers: { machines_list: (v) => ({ machines: [{ service_id: v }] }) }, older: () => useMachinesStore().load(), shown: () => useMachinesStore().machines, error: () => useMachinesStore().error, loading: () => useMachinesStore().loading },
  { store: 'secrets', answers: { secrets_overview: (v) => ({ store: { sentence: v } }) }, older: () => useSecretsStore().load(), shown: () => useSecretsStore().overview, error: () => useSecretsStore().error, loading: () => useSecretsStore().loading },
  {
    store: 'keeper',
    answers: { keeper_state: (v) => ({ enabled: v === 'newer' }), keeper_audit: (v) => ({ lines: [{ handle: v }] }) },
    older: () => useKeeperStore().load(),
    shown: () => [useKeeperStore().state, useKeeperStore().audit],
    error: () => useKeeperStore().loadError,
  },
  {
    store: 'vault',
    answers: {
      vault_status: (v) => ({ version: v }),
      vault_runs: () => ({ runs: [] }),
      vault_kept: (v) => ({ kept: [{ program: 'p', name: v, requesters: [] }] }),
    },
    older: () => useVaultStore().load(),
    shown: () => [useVaultStore().status, useVaultStore().kept],
    error: () => useVaultStore().error,
    loading: () => useVaultStore().loading,
  },
  { store: 'training', answers: { train_list: (v) => [{ id: v, name: v }] }, older: () => useTrainingStore().load(), shown: () => useTrainingStore().jobList, error: () => useTrainingStore().error, loading: () => useTrainingStore().loading },
  {
    store: 'library',
    answers: { publish_list: (v) => ({ jobs: [{ id: v }], published: [{ name: v }] }) },
    older: () => useLibraryStore().load(),
    shown: () => [useLibraryStore().jobList, useLibraryStore().published],
    error: () => useLibraryStore().error,
    loading: () => useLibraryStore().loading,
  },
  {
    store: 'grants',
    answers: {
      list_grants: (v) => [{ capability: 'files.read', mode: v === 'newer' ? 'allow' : 'ask', paths: null, updated_at_unix: 1 }],
      list_capabilities: (v) => [{ name: 'files.read', description: v, risk: 'low', enabled: true, disabled_reason: '', safe_retry: true }],
    },
    older: () => useGrantsStore().loadAll(),
    shown: () => [useGrantsStore().grantFor('files.read'), useGrantsStore().capabilityList],
    error: () => useGrantsStore().error,
    loading: () => useGrantsStore().loading,
  },
  {
    store: 'plugins',
    answers: { list_plugins: (v) => [{ id: 'quillmar', display_name: v, description: '', state: 'enabled' }] },
    older: () => usePluginsStore().loadAll(),
    shown: () => usePluginsStore().pluginList,
    error: () => usePluginsStore().error,
    loading: () => usePluginsStore().loading,
  },
  { store: 'service status', answers: { get_status: (v) => ({ display_name: v }) }, older: () => useConnectionStore().refreshStatus(), shown: () => useConnectionStore().status, error: () => useConnectionStore().statusError, loading: () => useConnectionStore().loadingStatus },
  { store: 'diagnostics', answers: { get_diagnostics: (v) => ({ checks: [{ id: v, status: 'ok' }] }) }, older: () => useDiagnosticsStore().run(), shown: () => useDiagnosticsStore().checks, error: () => useDiagnosticsStore().error, loading: () => useDiagnosticsStore().running },
]

/** What the store holds after one load of `version` alone, in stores of its own. */
async function shownAfterOne(load: Load, version: Version): Promise<unknown> {
  setActivePinia(createPinia())
  for (const [command, answer] of Object.entries(load.answers)) fake.reply(command, answer(version))
  await load.older()
  await flushPromises()
  const shown = JSON.parse(JSON.stringify(load.shown() ?? null))
  setActivePinia(createPinia())
  return shown
}

/** Starts the older load, then the newer one, and hands back the calls each sent. */
function startBoth(load: Load) {
  const held = holdCalls(Object.keys(load.answers))
  void load.older()
  const older = [...held]
  void (load.newer ?? load.older)()
  const newer = held.slice(older.length)
  const answer = (calls: typeof older, version: Version) => {
    for (const [command, call] of calls) call.resolve(load.answers[command](version))
    return flushPromises()
  }
  return { older, newer, answer }
}

const shownNow = (load: Load) => JSON.parse(JSON.stringify(load.shown() ?? null))

describe('two overlapping loads', () => {
  it.each(LOADS.map((load) => [load.store, load] as const))('%s: the newer answer stays when the older answers last', async (_, load) => {
    const wanted = await shownAfterOne(load, 'newer')
    expect(wanted).not.toEqual(await shownAfterOne(load, 'older'))

    const { older, newer, answer } = startBoth(load)
    expect(older.length > 0 && newer.length > 0).toBe(true)
    await answer(newer, 'newer')
    await answer(older, 'older')
    expect(shownNow(load)).toEqual(wanted)
    expect(load.loading?.() ?? false).toBe(false)
  })

  it.each(LOADS.map((load) => [load.store, load] as const))('%s: an older load that fails after the newer answered says nothing', async (_, load) => {
    const wanted = await shownAfterOne(load, 'newer')
    const { older, newer, answer } = startBoth(load)
    await answer(newer, 'newer')
    for (const [, call] of older) call.reject({ code: 'bridge_timeout', message: 'late' })
    await flushPromises()
    expect(shownNow(load)).toEqual(wanted)
    expect(load.error?.() ?? null).toBeNull()
  })

  it.each(LOADS.filter((load) => load.loading).map((load) => [load.store, load] as const))(
    '%s: is loading while the newer load runs, after the older ended',
    async (_, load) => {
      const { older, newer, answer } = startBoth(load)
      await answer(older, 'older')
      expect(load.loading!()).toBe(true)
      await answer(newer, 'newer')
      expect(load.loading!()).toBe(false)
    },
  )
})

interface Written {
  store: string
  /** The load, held open, with its answer from before the write. */
  answers: Record<string, (version: Version) => unknown>
  load(): unknown
  /** Writes newer data while the load is on its way: a save's reply, an event's record. */
  write(): unknown
  shown(): unknown
  /** What the write left, which the older load must not undo. */
  wanted: unknown
}

const job = (id: string, state: string) => ({ id, name: id, state })

const WRITES: Written[] = [
  {
    store: 'net, a save',
    answers: { net_get: () => ({ config: { paused: false } }) },
    load: () => useNetStore().load(),
    write: () => {
      fake.reply('net_set', { config: { paused: true } })
      return useNetStore().apply({ paused: true })
    },
    shown: () => useNetStore().state,
    wanted: { config: { paused: true } },
  },
  {
    store: 'serve, a save',
    answers: { serve_get: () => ({ config: { paused: false } }) },
    load: () => useServeStore().load(),
    write: () => {
      fake.reply('serve_set', { config: { paused: true } })
      return useServeStore().apply({ paused: true })
    },
    shown: () => useServeStore().state,
    wanted: { config: { paused: true } },
  },
  {
    store: 'mesh, a save',
    answers: { mesh_get: () => ({ config: { enabled: false } }) },
    load: () => useMeshStore().load(),
    write: () => {
      fake.reply('mesh_set', { config: { enabled: true } })
      return useMeshStore().apply({ enabled: true })
    },
    shown: () => useMeshStore().state,
    wanted: { config: { enabled: true } },
  },
  {
    store: 'pool, a save',
    answers: { pool_get: () => ({ label: 'before' }) },
    load: () => usePoolStore().load(),
    write: () => {
      fake.reply('pool_set', { label: 'saved' })
      return usePoolStore().apply({ pause_on_battery: false })
    },
    shown: () => usePoolStore().state?.label,
    wanted: 'saved',
  },
  {
    store: 'models, a save',
    answers: { models_list: () => ({ config: { auto_evict: false } }) },
    load: () => useModelsStore().load(),
    write: () => {
      fake.reply('models_config_set', { config: { auto_evict: true } })
      return useModelsStore().applyConfig({ auto_evict: true })
    },
    shown: () => useModelsStore().state,
    wanted: { config: { auto_evict: true } },
  },
  {
    store: "keeper, the switch's reply",
    answers: { keeper_state: () => ({ enabled: false }), keeper_audit: () => ({ lines: [] }) },
    load: () => useKeeperStore().load(),
    write: () => {
      fake.reply('keeper_set', { enabled: true })
      return useKeeperStore().setEnabled(true)
    },
    shown: () => useKeeperStore().state?.enabled,
    wanted: true,
  },
  {
    store: "grants, a row's new mode",
    answers: {
      list_grants: () => [{ capability: 'files.read', mode: 'deny', paths: null, updated_at_unix: 1 }],
      list_capabilities: () => [{ name: 'files.read', description: '', risk: 'low', enabled: true, disabled_reason: '', safe_retry: true }],
    },
    load: () => useGrantsStore().loadAll(),
    write: () => {
      fake.reply('set_grant', { capability: 'files.read', mode: 'allow', paths: null, updated_at_unix: 2 })
      return useGrantsStore().setGrant('files.read', 'allow')
    },
    shown: () => [useGrantsStore().grantFor('files.read').mode, useGrantsStore().capabilityList.length],
    wanted: ['allow', 1],
  },
  {
    store: 'grants, a revoked grant',
    answers: {
      list_grants: () => [{ capability: 'files.read', mode: 'allow', paths: null, updated_at_unix: 1 }],
      list_capabilities: () => [{ name: 'files.read', description: '', risk: 'low', enabled: true, disabled_reason: '', safe_retry: true }],
    },
    load: () => useGrantsStore().loadAll(),
    write: () => {
      fake.reply('revoke_grant', null)
      return useGrantsStore().revoke('files.read')
    },
    shown: () => [useGrantsStore().grants.has('files.read'), useGrantsStore().capabilityList.length],
    wanted: [false, 1],
  },
  {
    store: 'plugins, a switched plug-in',
    answers: {
      list_plugins: () => [
        { id: 'quillmar', display_name: 'Quillmar', description: '', state: 'enabled' },
        { id: 'other', display_name: 'Other', description: '', state: 'enabled' },
      ],
    },
    load: () => usePluginsStore().loadAll(),
    write: () => {
      fake.reply('set_plugin_enabled', { id: 'quillmar', display_name: 'Quillmar', description: '', state: 'disabled' })
      return usePluginsStore().setEnabled('quillmar', false)
    },
    shown: () => usePluginsStore().pluginList.map((plugin) => [plugin.id, plugin.state]),
    wanted: [['other', 'enabled'], ['quillmar', 'disabled']],
  },
  {
    store: "training, a job's state event",
    answers: { train_list: () => [job('j-1', 'training'), job('j-2', 'done')] },
    load: () => useTrainingStore().load(),
    write: () => useTrainingStore().onLabEvent({ event: 'train.state', job: job('j-1', 'done') }),
    shown: () => useTrainingStore().jobList.map((j) => [j.id, j.state]),
    wanted: [['j-1', 'done'], ['j-2', 'done']],
  },
  {
    store: "library, a sending job's event",
    answers: { publish_list: () => ({ jobs: [job('p-1', 'uploading')], published: [] }) },
    load: () => useLibraryStore().load(),
    write: () => useLibraryStore().onLabEvent({ event: 'publish.state', job: job('p-1', 'failed') }),
    shown: () => useLibraryStore().jobList.map((j) => [j.id, j.state]),
    wanted: [['p-1', 'failed']],
  },
]

describe('an answer written while a load is on its way', () => {
  it.each(WRITES.map((row) => [row.store, row] as const))('%s: stays when the load asked for before it answers', async (_, row) => {
    const held = holdCalls(Object.keys(row.answers))
    void row.load()
    const asked = [...held]
    void row.write()
    await flushPromises()
    for (const [command, call] of asked) call.resolve(row.answers[command]('older'))
    await flushPromises()
    expect(JSON.parse(JSON.stringify(row.shown()))).toEqual(row.wanted)
  })
})
