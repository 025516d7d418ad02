// Secrets, the key holder and the vault.
import { call } from './call'

/** Where a secret lives; `serviceId` is null for secrets that belong to no machine. */
export interface SecretAddress {
  target: string
  serviceId?: string | null
  program: string
  name: string
}

const addressArgs = (address: SecretAddress) => ({
  target: address.target,
  serviceId: address.serviceId ?? null,
  program: address.program,
  name: address.name,
})

export const secretsOverview = () => call('secrets_overview')
export const secretsPut = (address: SecretAddress, valueB64: string) =>
  call('secrets_put', { ...addressArgs(address), valueB64 })
export const secretsRemove = (address: SecretAddress) => call('secrets_remove', addressArgs(address))
export const secretsForget = (serviceId: string) => call('secrets_forget', { serviceId })
export const secretsRetry = () => call('secrets_retry')
export const secretsStartOver = () => call('secrets_start_over')

export const keeperState = () => call('keeper_state')
export const keeperSet = (enabled: boolean) => call('keeper_set', { enabled })
export const keeperKeyCreate = (name: string, kind: string) => call('keeper_key_create', { name, kind })
export const keeperKeyRemove = (name: string) => call('keeper_key_remove', { name })
export const keeperAudit = (limit: number) => call('keeper_audit', { limit })
export const keeperAllow = (id: string, once: boolean) => call('keeper_allow', { id, once })
export const keeperRevoke = (id: string) => call('keeper_revoke', { id })
export const keeperUnstop = (program: string, machine: string) => call('keeper_unstop', { program, machine })

export const vaultStatus = () => call('vault_status')
export const vaultKept = () => call('vault_kept')
export const vaultRuns = (limit?: number | null) => call('vault_runs', { limit: limit ?? null })
export const vaultPreview = (program: string, name: string, allow: string[]) =>
  call('vault_preview', { program, name, allow })
export const vaultPut = (program: string, name: string, valueB64: string, allow: string[], confirmed: string[]) =>
  call('vault_put', { program, name, valueB64, allow, confirmed })
export const vaultAllow = (program: string, name: string, allow: string[], confirmed: string[]) =>
  call('vault_allow', { program, name, allow, confirmed })
