// Every capability of the service and the user's grant for each.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { listCapabilities, listGrants, resetGrants, revokeGrant, setGrant as setGrantCommand, toUiError } from '@/ipc'
import type { PathScopeWire } from '@/ipc'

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

export const useGrantsStore = defineStore('grants', () => {
  const grants = ref<Record<string, Grant>>({})
  const capabilities = ref<Record<string, Capability>>({})
  const loading = ref(false)
  const error = ref<string | null>(null)

  const capabilityList = computed(() =>
    Object.values(capabilities.value).sort((a, b) => a.name.localeCompare(b.name)),
  )

  function grantFor(name: string): Grant {
    return Object.hasOwn(grants.value, name) ? grants.value[name] : defaultGrant(name)
  }

  async function loadAll(): Promise<void> {
    loading.value = true
    error.value = null
    try {
      const [grantList, capabilityRecords] = await Promise.all([listGrants(), listCapabilities()])
      const nextGrants: Record<string, Grant> = {}
      for (const grant of grantList as unknown as Grant[]) nextGrants[grant.capability] = grant
      const nextCapabilities: Record<string, Capability> = {}
      for (const capability of capabilityRecords as unknown as Capability[]) nextCapabilities[capability.name] = capability
      grants.value = nextGrants
      capabilities.value = nextCapabilities
    } catch (failure) {
      error.value = toUiError(failure).message
    } finally {
      loading.value = false
    }
  }

  /** Keeps what the service answers; a failure reaches the caller and changes nothing. */
  async function setGrant(name: string, mode: string, paths?: PathScope | null): Promise<void> {
    const kept = (await setGrantCommand(name, mode, paths ?? null)) as unknown as Grant
    grants.value = { ...grants.value, [name]: kept }
  }

  async function revoke(name: string): Promise<void> {
    await revokeGrant(name)
    const { [name]: _gone, ...rest } = grants.value
    grants.value = rest
  }

  async function resetAll(): Promise<void> {
    await resetGrants()
    grants.value = {}
  }

  return { grants, capabilities, capabilityList, loading, error, grantFor, loadAll, setGrant, revoke, resetAll }
})
