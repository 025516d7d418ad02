// The Library's store, which Training publishes through too: the publishing
// jobs under way and the models the user has published. Every "publish."
// event arrives through `onLabEvent`.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import {
  publishCancel,
  publishList,
  publishStart,
  publishVisibility,
  publishWithdraw,
  type JsonObject,
} from '@/ipc'
import { withEntriesOf, withEntry } from '@/lib/keyed'
import { isRecord } from '@/lib/records'
import { answerOrder } from '@/stores/action'
import { coalescedReload } from '@/stores/reload'
import { localLabError, useLabAction, type LabError } from './labError'
import { publishEndStates } from './records'

export interface PublishJob {
  id: string
  name?: string
  state?: string
  visibility?: string
  started_at_ms?: number
  sent_bytes?: number
  total_bytes?: number
  bytes_per_second?: number
  eta_ms?: number
  error?: { message?: string } | null
  model?: PublishedModel | null
}

export interface PublishedModel {
  name: string
  digest?: string
  visibility?: string
  family?: string
  quantization?: string
  license?: string
  description?: string
  size_bytes?: number
  status?: string
  published_at_unix?: number
  created_at_unix?: number
}

export const UNREACHABLE_KELMAR = "Your Kelmar couldn't be reached."

const isJob = (value: unknown): value is PublishJob => isRecord(value) && typeof value.id === 'string'
const isModel = (value: unknown): value is PublishedModel => isRecord(value) && typeof value.name === 'string'

export const WITHDRAW_REFUSED = "The model couldn't be withdrawn. Try again in a moment."

/** Whether a withdrawal's reply says it failed: no reply, or one of its flags false. */
function refusesWithdrawal(reply: unknown): boolean {
  if (reply === null || reply === undefined) return true
  return isRecord(reply) && (reply.withdrawn === false || reply.removed === false || reply.ok === false)
}

export const useLibraryStore = defineStore('library', () => {
  // Plain records in a map replaced on every change, sorted without reactive wrappers.
  const jobs = shallowRef(new Map<string, PublishJob>())
  const published = ref<PublishedModel[] | null>(null)
  const publishedError = ref<string | null>(null)
  const loading = ref(false)
  const error = ref<LabError | null>(null)
  const actionError = ref<LabError | null>(null)
  // A failed list keeps its note shown until a list comes.
  // Only the newest list lands, and a job that an event or an answer wrote
  // after it was asked for stays as it is.
  const lister = useLabAction({ busy: loading, error, keepsError: true, newestWins: true })
  const order = answerOrder<string>()
  // Actions on different models may overlap: busy until the last one ends.
  const acting = useLabAction({ error: actionError, overlapping: true })
  const busy = acting.busy
  const jobList = computed(() =>
    [...jobs.value.values()].sort((a, b) => (b.started_at_ms ?? 0) - (a.started_at_ms ?? 0)),
  )
  const activeJobs = computed(() => jobList.value.filter((j) => !publishEndStates.includes(j.state ?? '')))
  const endedJobs = computed(() => jobList.value.filter((j) => j.state === 'failed' || j.state === 'cancelled'))
  const publishedByDigest = computed(() => {
    const groups = new Map<string, PublishedModel[]>()
    for (const model of published.value ?? []) {
      const key = model.digest ?? ''
      const group = groups.get(key) ?? []
      group.push(model)
      groups.set(key, group)
    }
    return groups
  })

  function storeJob(job: unknown): PublishJob | null {
    if (!isJob(job)) return null
    jobs.value = withEntry(jobs.value, job.id, job)
    order.wrote(job.id)
    return job
  }

  function putPublished(model: unknown): void {
    if (!isModel(model)) return
    const list = published.value ? [...published.value] : []
    const at = list.findIndex((m) => m.name === model.name)
    if (at >= 0) list[at] = model
    else list.unshift(model)
    published.value = list
  }

  async function load(): Promise<void> {
    await lister.run(async ({ current }) => {
      const asked = order.ask()
      const reply = (await publishList()) as JsonObject | null
      const next = new Map<string, PublishJob>()
      for (const job of Array.isArray(reply?.jobs) ? reply.jobs : []) if (isJob(job)) next.set(job.id, job)
      const list = Array.isArray(reply?.published) ? (reply.published.filter(isModel) as PublishedModel[]) : null
      if (!current()) return
      asked.land((newer) => {
        jobs.value = withEntriesOf(next, jobs.value, newer)
        published.value = list
        publishedError.value =
          list === null ? (typeof reply?.error === 'string' && reply.error ? reply.error : UNREACHABLE_KELMAR) : null
      })
    })
  }

  const action = <T>(run: () => Promise<T>): Promise<T | null> => acting.attempt(run)

  const publish = (params: JsonObject) =>
    action(async () => storeJob(((await publishStart(params)) as JsonObject | null)?.job))

  const cancel = (jobId: string) =>
    action(async () => {
      storeJob(((await publishCancel(jobId)) as JsonObject | null)?.job)
    })

  async function setVisibility(name: string, visibility: string): Promise<boolean> {
    const done = await action(async () => {
      putPublished(((await publishVisibility(name, visibility)) as JsonObject | null)?.model)
      return true
    })
    return done === true
  }

  async function withdraw(name: string): Promise<boolean> {
    const done = await action(async () => {
      if (!refusesWithdrawal(await publishWithdraw(name))) return true
      actionError.value = localLabError(WITHDRAW_REFUSED)
      return false
    })
    if (done !== true) return false
    if (published.value) published.value = published.value.filter((m) => m.name !== name)
    return true
  }

  // A burst of events costs one reload under way and one after it.
  const reloadOnEvent = coalescedReload(load)

  function onLabEvent(event: JsonObject): void {
    if (event?.event !== 'publish.state' || !isJob(event.job)) return
    const before = jobs.value.get(event.job.id)?.state
    const job = storeJob(event.job)!
    if (job.state === 'done' && before !== 'done') {
      putPublished(job.model)
      void reloadOnEvent()
    }
  }

  function clearActionError(): void {
    actionError.value = null
  }

  return {
    jobs, published, publishedError, loading, error, actionError,
    busy, jobList, activeJobs, endedJobs, publishedByDigest,
    load, publish, cancel, setVisibility, withdraw, onLabEvent, clearActionError,
  }
})
