// Model lab commands: studio runs, training and publishing. The parameter
// records travel whole under `params`, their keys in the service's snake_case.
import type { JsonObject } from '../types'
import { call } from './call'

export const studioModels = () => call('studio_models')
export const studioEngine = () => call('studio_engine')
export const studioRuns = () => call<JsonObject[]>('studio_runs')
export const studioChat = (params: JsonObject) => call('studio_chat', { params })
export const studioImage = (params: JsonObject) => call('studio_image', { params })
export const studioDecide = (params: JsonObject) => call('studio_decide', { params })
export const studioCancel = (runId: string) => call('studio_cancel', { runId })
export const picturesAcceptLicense = (name: string, license: string) =>
  call('pictures_accept_license', { name, license })

export const trainBases = () => call<JsonObject[]>('train_bases')
export const trainList = () => call<JsonObject[]>('train_list')
/** "auto" (or no format) lets the service guess, so it is not sent. */
export const trainInspect = (path: string, format?: string | null) =>
  call('train_inspect', { params: format && format !== 'auto' ? { path, format } : { path } })
export const trainStart = (params: JsonObject) => call('train_start', { params })
export const trainGet = (jobId: string) => call('train_get', { jobId })
export const trainStop = (jobId: string) => call('train_stop', { jobId })
export const trainResume = (jobId: string) => call('train_resume', { jobId })
export const trainRm = (jobId: string, deleteFiles: boolean) => call('train_rm', { jobId, deleteFiles })

export const publishList = () => call('publish_list')
export const publishStart = (params: JsonObject) => call('publish_start', { params })
export const publishCancel = (jobId: string) => call('publish_cancel', { jobId })
export const publishVisibility = (name: string, visibility: string) =>
  call('publish_visibility', { name, visibility })
export const publishWithdraw = (name: string) => call('publish_withdraw', { name })
