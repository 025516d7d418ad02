// Lending, hosting, local models, the compute pool and the mesh.
import { call, patchArgs } from './call'

const NET_SETTINGS = [
  'enabled', 'cpu_cores', 'memory_bytes', 'max_concurrent', 'gpu_allowed', 'paused', 'pause_on_battery',
  'train_allowed',
] as const
const SERVE_SETTINGS = [
  'enabled', 'max_concurrent_requests', 'max_services', 'kv_quota_bytes', 'paused', 'pause_on_battery',
  'disabled_services', 'max_resident_machines', 'machine_idle_park_ms', 'machine_memory_bytes',
  'unattended_tick_ms', 'machine_bandwidth_bytes_per_second', 'bandwidth_bytes_per_second',
  'egress_bytes_per_day', 'machine_gpu', 'machine_gpu_on_battery', 'machine_gpu_memory_bytes',
  'machine_gpu_total_bytes',
] as const
const POOL_SETTINGS = [
  'enabled', 'memory_budget_bytes', 'auto_budget', 'listen_port', 'compute_port', 'encoding', 'pause_on_battery',
  'force_cpu',
] as const
const MESH_SETTINGS = ['enabled', 'exit_node', 'use_exit', 'clear_exit', 'mesh_dns'] as const
const MODEL_STORE_SETTINGS = ['disk_budget_bytes', 'auto_evict'] as const

export type NetSettingsPatch = Partial<Record<(typeof NET_SETTINGS)[number], unknown>>
export type ServeSettingsPatch = Partial<Record<(typeof SERVE_SETTINGS)[number], unknown>>
export type PoolSettingsPatch = Partial<Record<(typeof POOL_SETTINGS)[number], unknown>>
export type MeshSettingsPatch = Partial<Record<(typeof MESH_SETTINGS)[number], unknown>>
export type ModelStoreSettingsPatch = Partial<Record<(typeof MODEL_STORE_SETTINGS)[number], unknown>>

/** A catalog entry as the models store keeps it (the fields `models_pull` needs). */
export interface CatalogEntry {
  digest: string
  signature: string
  signing_kid: string
  name: string
  size_bytes: number
  format: string
  family: string
  quantization: string
  context_len: number
  license: string
  mmproj_digest?: string | null
}

export const netGet = () => call('net_get')
export const netSet = (patch: NetSettingsPatch) => call('net_set', patchArgs(patch, NET_SETTINGS))
export const serveGet = () => call('serve_get')
export const serveSet = (patch: ServeSettingsPatch) => call('serve_set', patchArgs(patch, SERVE_SETTINGS))

export const modelsList = () => call('models_list')
export const modelsAvailable = (filter: string, pageToken = '', pageSize = 0) =>
  call('models_available', { filter, pageToken, pageSize })
/** The command needs every field; a model without a vision file sends an empty digest. */
export const modelsPull = (entry: CatalogEntry) =>
  call('models_pull', {
    digest: entry.digest,
    signature: entry.signature,
    signingKid: entry.signing_kid,
    name: entry.name,
    sizeBytes: entry.size_bytes,
    format: entry.format,
    family: entry.family,
    quantization: entry.quantization,
    contextLen: entry.context_len,
    license: entry.license,
    mmprojDigest: entry.mmproj_digest ?? '',
  })
export const modelsRm = (digest: string, cancelOnly: boolean) => call('models_rm', { digest, cancelOnly })
export const modelsPrune = (dryRun: boolean, olderThanSecs = 0) => call('models_prune', { olderThanSecs, dryRun })
export const modelsConfigSet = (patch: ModelStoreSettingsPatch) =>
  call('models_config_set', patchArgs(patch, MODEL_STORE_SETTINGS))

export const poolGet = () => call('pool_get')
export const poolStatus = () => call('pool_status')
export const poolSet = (patch: PoolSettingsPatch) => call('pool_set', patchArgs(patch, POOL_SETTINGS))
/** `model` goes on unchanged (the native side merges an object into the request). */
export const poolPlan = (model: unknown, devices: string[], kvHeadroomBytes?: number | null) =>
  call('pool_plan', { model, devices, kvHeadroomBytes: kvHeadroomBytes ?? null })
export const poolUp = (model: string) => call('pool_up', { model })
export const poolDown = (model: string) => call('pool_down', { model })
export const poolRm = (model: string) => call('pool_rm', { model })

export const meshGet = () => call('mesh_get')
export const meshSet = (patch: MeshSettingsPatch) => call('mesh_set', patchArgs(patch, MESH_SETTINGS))
export const meshHelperStatus = () => call('mesh_helper_status')
export const meshHelperInstall = () => call<string>('mesh_helper_install')
export const meshHelperUninstall = () => call<string>('mesh_helper_uninstall')
