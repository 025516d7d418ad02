// Ids, names and keys chosen by the service, a plug-in or a machine are only
// keys: one that names an object member ("constructor", "__proto__") behaves
// like any other in every store that files things by them.
import fc from 'fast-check'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, describe, expect, it } from 'vitest'
import { deferred, installFakeShell, removeFakeShell, type FakeShell } from '@/ipc/testing'
import { ownValue } from '@/lib/keyed'
import { OPEN_FAILED, useMachinesStore } from '@/views/machines/machinesStore'
import { useGrantsStore } from '@/views/permissions/grantsStore'
import { usePluginsStore } from '@/views/plugins/pluginsStore'
import { buildDraft, buildPatch, fieldErrors } from '@/views/plugins/settingsForm'

const MEMBER_NAMES = ['__proto__', 'constructor', 'toString', 'hasOwnProperty', 'valueOf', 'isPrototypeOf', '__defineGetter__']
const key = fc.oneof(fc.constantFrom(...MEMBER_NAMES), fc.string({ maxLength: 8 }))
const keys = fc.uniqueArray(key, { minLength: 1, maxLength: 6 })
// A key of the same kind that the store was never told about.
const absentFrom = (present: string[]) => MEMBER_NAMES.filter((name) => !present.includes(name))

const sorted = (list: string[]) => [...list].sort((a, b) => a.localeCompare(b))
const RUNS = { numRuns: 40 }

let fake: FakeShell

afterEach(() => removeFakeShell())

/** A fresh page for one case. */
function freshPage(): void {
  removeFakeShell()
  fake = installFakeShell()
  setActivePinia(createPinia())
}

describe('stores filed by outside keys', () => {
  it('machines: an open error and an opening mark belong to their machine only', async () => {
    await fc.assert(
      fc.asyncProperty(keys, async (ids) => {
        freshPage()
        const store = useMachinesStore()
        fake.reply('machines_list', { machines: ids.map((id) => ({ service_id: id, label: id })), others: 0 })
        await store.load()
        for (const id of [...ids, ...absentFrom(ids)]) {
          expect(store.openError.get(id)).toBeUndefined()
          expect(store.opening.has(id)).toBe(false)
        }
        const held = deferred()
        fake.replyWith('open_machine_window', () => held.promise)
        const opening = store.open(store.machines![0])
        expect([...store.opening.keys()]).toEqual([ids[0]])
        held.reject(new Error(''))
        await opening
        expect([...store.openError]).toEqual([[ids[0], OPEN_FAILED]])
        expect(store.opening.size).toBe(0)
      }),
      RUNS,
    )
  })

  it('permissions: every capability is listed once and keeps its own grant', async () => {
    await fc.assert(
      fc.asyncProperty(keys, async (names) => {
        freshPage()
        const store = useGrantsStore()
        fake.reply('list_capabilities', names.map((name) => ({ name, description: '', risk: 'mutate', enabled: true })))
        fake.reply('list_grants', names.map((capability) => ({ capability, mode: 'allow', paths: null, updated_at_unix: 1 })))
        await store.loadAll()
        expect(store.capabilityList.map((c) => c.name)).toEqual(sorted(names))
        for (const name of names) expect(store.grantFor(name).mode).toBe('allow')
        for (const name of absentFrom(names)) expect(store.grantFor(name).mode).toBe('deny')
        fake.reply('revoke_grant', null)
        await store.revoke(names[0])
        expect(store.grantFor(names[0]).mode).toBe('deny')
      }),
      RUNS,
    )
  })

  it('plug-ins: every plug-in is listed, and its settings keys are sent as typed', async () => {
    await fc.assert(
      fc.asyncProperty(keys, async (ids) => {
        freshPage()
        const store = usePluginsStore()
        fake.reply('list_plugins', ids.map((id) => ({ id, display_name: id, description: '', state: 'enabled' })))
        await store.loadAll()
        expect(store.pluginList.map((p) => p.id)).toEqual(sorted(ids))

        const schema = ids.map((id) => ({ key: id, label: id, kind: 'integer' as const }))
        const draft = new Map([...buildDraft(schema, {})].map(([name]) => [name, '5']))
        expect(JSON.parse(JSON.stringify(buildPatch(schema, draft, {})))).toEqual(Object.fromEntries(ids.map((id) => [id, 5])))
        expect(fieldErrors(schema, new Map(ids.map((id) => [id, 'x'])), {}).size).toBe(ids.length)
      }),
      RUNS,
    )
  })

  it('word tables answer only for their own words', () => {
    const table = { connected: 'ok' }
    fc.assert(
      fc.property(key, (word) => {
        expect(ownValue(table, word)).toBe(word === 'connected' ? 'ok' : undefined)
      }),
    )
  })
})
