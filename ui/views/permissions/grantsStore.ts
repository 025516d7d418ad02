// Every capability of the service and the user's grant for each.
import { defineStore } from 'pinia'
import { computed, shallowRef } from 'vue'
import { listCapabilities, listGrants, resetGrants, revokeGrant, setGrant as setGrantCommand } from '@/ipc'
import type { PathScopeWire } from '@/ipc'
import { keptWhereSame, withEntriesOf, withEntry, withoutEntry } from '@/lib/keyed'
import { answerOrder, useAction } from '@/stores/action'

/** Folders a grant covers and the patterns excluded inside them. */
export type PathScope = PathScopeWire

/** A grant as the service keeps it. */
export interface Grant {
  capability: string
  mode: string
  paths: PathScope | null
  updated_at_unix: number
}

/** A capability as the service lists it. */
export interface Capability {
  name: string
  description: string
  risk: string
  enabled: boolean
  disabled_reason: string
  safe_retry: boolean
}

/** What a capability without a grant of its own amounts to. */
export function defaultGrant(capability: string): Grant {
  return { capability, mode: 'deny', paths: null, updated_at_unix: 0 }
}

export const PERMISSIONS_TEXT = {
  loadTimedOut: "This computer couldn't list the capabilities just now.",
  changeTimedOut: "This computer couldn't change that grant just now. Try again in a moment.",
  resetTimedOut: "This computer couldn't deny everything just now. Try again in a moment.",
} as const

export const useGrantsStore = defineStore('grants', () => {
  // By capability name, which the service and its plug-ins choose. Plain
  // records in maps replaced on every change: sorting, filtering and counting
  // thousands through reactive wrappers cost a proxy read per field.
  const grants = shallowRef(new Map<string, Grant>())
  const capabilities = shallowRef(new Map<string, Capability>())
  // Only the newest list lands; a grant changed after it was asked for stays
  // as changed, and denying everything drops a list asked for before it.
  const load = useAction({ timedOut: PERMISSIONS_TEXT.loadTimedOut, newestWins: true })
  const order = answerOrder<string>()

  // One collator for the whole sort: localeCompare builds one per call. Made
  // with the first sort, as the engine loads its collation tables then.
  let byName: Intl.Collator['compare'] | null = null
  const capabilityList = computed(() => {
    const compare = (byName ??= new Intl.Collator().compare)
    return [...capabilities.value.values()].sort((a, b) => compare(a.name, b.name))
  })

  // The same default record each time, so a row without a grant of its own is
  // not drawn again whenever the page is.
  const defaults = new Map<string, Grant>()
  function lookUpGrant(name: string): Grant {
    const own = grants.value.get(name)
    if (own) return own
    let fallback = defaults.get(name)
    if (!fallback) {
      fallback = defaultGrant(name)
      defaults.set(name, fallback)
    }
    return fallback
  }

  // Read for every capability by each count and filter: handed out as a plain
  // function rather than as an action, whose wrapper costs many times the lookup.
  const grantFor = computed(() => lookUpGrant)

  async function loadAll(): Promise<void> {
    await load.run(async ({ current }) => {
      const asked = order.ask()
      const [grantList, capabilityRecords] = await Promise.all([listGrants(), listCapabilities()])
      if (!current()) return
      asked.land((newer) => {
        // Records that did not change stay the same objects, so their rows are not drawn again.
        const listed = keptWhereSame(grants.value, (grantList as unknown as Grant[]).map((grant) => [grant.capability, grant]))
        grants.value = withEntriesOf(listed, grants.value, newer)
        capabilities.value = keptWhereSame(
          capabilities.value,
          (capabilityRecords as unknown as Capability[]).map((capability) => [capability.name, capability]),
        )
      })
    })
  }

  /** Keeps what the service answers; a failure reaches the caller and changes nothing. */
  async function setGrant(name: string, mode: string, paths?: PathScope | null): Promise<void> {
    const kept = (await setGrantCommand(name, mode, paths ?? null)) as unknown as Grant
    grants.value = withEntry(grants.value, name, kept)
    order.wrote(name)
  }

  async function revoke(name: string): Promise<void> {
    await revokeGrant(name)
    grants.value = withoutEntry(grants.value, name)
    order.wrote(name)
  }

  async function resetAll(): Promise<void> {
    const asked = order.ask()
    await resetGrants()
    asked.land(() => (grants.value = new Map()))
  }

  return { grants, capabilities, capabilityList, loading: load.busy, error: load.error, grantFor, loadAll, setGrant, revoke, resetAll }
})
