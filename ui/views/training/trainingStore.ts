// The Training page's store: the jobs, the job open in detail with its live
// curves and log, the suggested bases, and the draft of a new training with
// its data check and start. Every "train." event arrives through `onLabEvent`.
import { defineStore } from 'pinia'
import { computed, reactive, ref, shallowRef } from 'vue'
import {
  trainBases,
  trainGet,
  trainInspect,
  trainList,
  trainResume,
  trainRm,
  trainStart,
  trainStop,
  type JsonObject,
} from '@/ipc'
import { answerOrder } from '@/stores/action'
import { batchQueue, type Schedule } from '@/views/lab/batch'
import { labErrorOf, useLabAction, type LabError } from '@/views/lab/labError'
import { useLineageStore } from '@/views/lab/lineage'
import {
  appendNewPoints,
  buildTrainStart,
  defaultDraft,
  isActiveJob,
  normalizeLogLine,
  type LogLine,
  type MetricPoint,
  type TrainingJob,
} from './rules'
import { withEntriesOf, withEntry, withoutEntry } from '@/lib/keyed'
import { isRecord, text } from '@/lib/records'

export const MAX_LOG_LINES = 500

export interface JobSeries {
  steps: MetricPoint[]
  evals: [number, number][]
  log: LogLine[]
}

export interface SuggestedBase {
  repo: string
  name?: string
  size_bytes?: number
  license?: string
  gated?: boolean
  note?: string
}

export interface InspectionReport {
  rows?: number
  valid_rows?: number
  format?: string
  turns_mean?: number
  chars_mean?: number
  chars_max?: number
  roles?: Record<string, number>
  invalid?: { line?: number; reason?: string }[]
  sample?: unknown
}

type LiveEvent = JsonObject & { event: string; id: string }


function capLog(log: LogLine[]): void {
  if (log.length > MAX_LOG_LINES) log.splice(0, log.length - MAX_LOG_LINES)
}

export const useTrainingStore = defineStore('training', () => {
  // Plain records in a map replaced on every change: sorting thousands of
  // jobs through reactive wrappers cost a proxy read per compare.
  const jobs = shallowRef(new Map<string, TrainingJob>())
  /** The job list has come: until then no job known is not no job. */
  const listed = ref(false)
  const loading = ref(false)
  const error = ref<LabError | null>(null)
  const bases = ref<SuggestedBase[] | null>(null)
  const basesError = ref<LabError | null>(null)
  const selectedId = ref<string | null>(null)
  const detailLoading = ref(false)
  const detailError = ref<LabError | null>(null)
  // Kept out of reactivity: the lists grow in place and `seriesVersion` tells the views.
  const series = new Map<string, JobSeries>()
  const seriesVersion = ref(0)
  // Job id → live log lines received while its history loads.
  const logArrivals = new Map<string, { lines: number }>()
  const draft = reactive(defaultDraft())
  const report = ref<InspectionReport | null>(null)
  const reportPath = ref('')
  const inspecting = ref(false)
  const inspectError = ref<LabError | null>(null)
  const starting = ref(false)
  const startError = ref<LabError | null>(null)
  const checkJobId = ref<string | null>(null)
  // The job whose history this selection has loaded (or is loading): one load per opening.
  let openedId: string | null = null
  // A failed list keeps its note shown until a list comes. Only the newest
  // list lands, and a job that an event or an answer wrote after it was asked
  // for stays as it is.
  const lister = useLabAction({ busy: loading, error, keepsError: true, newestWins: true })
  const order = answerOrder<string>()
  const inspection = useLabAction({ busy: inspecting, error: inspectError })
  const starter = useLabAction({ busy: starting, error: startError })
  // Publishing elsewhere offers a model made here the licence of its base from these.
  useLineageStore().lend(() => ({ jobs: jobs.value.values(), bases: bases.value }))

  const jobList = computed(() =>
    [...jobs.value.values()].sort((a, b) => (b.created_at_ms ?? 0) - (a.created_at_ms ?? 0)),
  )
  const selected = computed(() => (selectedId.value === null ? null : (jobs.value.get(selectedId.value) ?? null)))
  const runningJob = computed(() => jobList.value.find(isActiveJob) ?? null)
  const draftPath = computed(() => (draft.kind === 'distill' ? draft.promptsPath : draft.datasetPath).trim())
  const reportCurrent = computed(() => report.value !== null && reportPath.value === draftPath.value)

  function storeJob(job: unknown): TrainingJob | null {
    if (!isRecord(job) || typeof job.id !== 'string') return null
    jobs.value = withEntry(jobs.value, job.id, job as unknown as TrainingJob)
    order.wrote(job.id)
    return job as unknown as TrainingJob
  }

  function seriesOf(id: string): JobSeries | undefined {
    return series.get(id)
  }

  async function load(): Promise<void> {
    await lister.run(async ({ current }) => {
      const asked = order.ask()
      const reply = await trainList()
      const next = new Map<string, TrainingJob>()
      for (const job of Array.isArray(reply) ? reply : []) {
        if (isRecord(job) && typeof job.id === 'string') next.set(job.id, job as unknown as TrainingJob)
      }
      if (!current()) return
      asked.land((newer) => {
        jobs.value = withEntriesOf(next, jobs.value, newer)
        listed.value = true
        if (selectedId.value !== null && !jobs.value.has(selectedId.value)) {
          selectedId.value = null
          openedId = null
        }
      })
    })
  }

  async function loadBases(): Promise<void> {
    try {
      const listed = await trainBases()
      bases.value = (Array.isArray(listed) ? listed : []) as unknown as SuggestedBase[]
      basesError.value = null
    } catch (failure) {
      basesError.value = labErrorOf(failure)
    }
  }

  async function open(id: string): Promise<void> {
    // The row that chose a job and the detail that shows it both ask; the
    // second ask of the same opening must not load the history again.
    if (selectedId.value === id && openedId === id) return
    selectedId.value = id
    openedId = id
    detailLoading.value = true
    detailError.value = null
    if (!series.has(id)) series.set(id, { steps: [], evals: [], log: [] })
    // The shown log stays until the history replaces it; lines that arrive
    // meanwhile are counted so they can follow the history.
    const arrivals = { lines: 0 }
    logArrivals.set(id, arrivals)
    try {
      const history = (await trainGet(id)) as JsonObject | null
      storeJob(history?.job)
      const entry = series.get(id)
      if (entry) mergeHistory(entry, history, arrivals.lines)
    } catch (failure) {
      if (selectedId.value === id) {
        detailError.value = labErrorOf(failure)
        openedId = null
      }
    } finally {
      if (logArrivals.get(id) === arrivals) logArrivals.delete(id)
      detailLoading.value = false
    }
  }

  function mergeHistory(entry: JobSeries, history: JsonObject | null, arrivedLines: number): void {
    const metrics = isRecord(history?.metrics) ? history.metrics : {}
    const live = entry.steps.splice(0)
    appendNewPoints(entry.steps, Array.isArray(metrics.steps) ? (metrics.steps as MetricPoint[]) : [])
    appendNewPoints(entry.steps, live)

    const liveEvals = entry.evals.splice(0)
    const historyEvals = Array.isArray(metrics.evals) ? (metrics.evals as [number, number][]) : []
    for (const pair of [...historyEvals, ...liveEvals]) {
      if (!Array.isArray(pair)) continue
      const last = entry.evals[entry.evals.length - 1]
      if (last === undefined || pair[0] > last[0]) entry.evals.push([pair[0], pair[1]])
    }

    // The history holds every line logged so far, those shown from an earlier
    // opening too; only the lines that arrived while it loaded follow it.
    const historyLog = Array.isArray(history?.log) ? history.log.map(normalizeLogLine) : []
    const arrived = arrivedLines > 0 ? entry.log.slice(-arrivedLines) : []
    entry.log.splice(0, entry.log.length, ...[...historyLog, ...arrived].slice(-MAX_LOG_LINES))
    seriesVersion.value++
  }

  function close(): void {
    selectedId.value = null
    openedId = null
  }

  async function inspect(): Promise<InspectionReport | null> {
    const path = draftPath.value
    if (!path) return null
    const reply = await inspection.attempt(async () => {
      const format = draft.kind === 'distill' ? 'prompts' : draft.datasetFormat
      const answer = (await trainInspect(path, format)) as InspectionReport
      report.value = answer
      reportPath.value = path
      return answer
    })
    if (reply === null) report.value = null
    return reply
  }

  function start(dryRun: boolean): Promise<TrainingJob | null> {
    return starter.attempt(async () => {
      const reply = (await trainStart(buildTrainStart(draft, dryRun))) as JsonObject | null
      const job = storeJob(reply?.job)
      if (job && dryRun) checkJobId.value = job.id
      return job
    })
  }

  function resetDraft(): void {
    Object.assign(draft, defaultDraft())
    report.value = null
    reportPath.value = ''
    inspectError.value = null
    startError.value = null
    checkJobId.value = null
  }

  async function jobAction(call: () => Promise<unknown>): Promise<void> {
    detailError.value = null
    try {
      const reply = (await call()) as JsonObject | null
      storeJob(reply?.job)
    } catch (failure) {
      detailError.value = labErrorOf(failure)
    }
  }
  const stop = (id: string) => jobAction(() => trainStop(id))
  const resume = (id: string) => jobAction(() => trainResume(id))

  async function remove(id: string, deleteFiles: boolean): Promise<boolean> {
    detailError.value = null
    try {
      const reply = (await trainRm(id, deleteFiles)) as JsonObject | null
      if (reply?.removed !== true) return false
      jobs.value = withoutEntry(jobs.value, id)
      order.wrote(id)
      series.delete(id)
      seriesVersion.value++
      if (selectedId.value === id) close()
      return true
    } catch (failure) {
      detailError.value = labErrorOf(failure)
      return false
    }
  }

  function flush(events: LiveEvent[]): void {
    const points = new Map<string, MetricPoint[]>()
    let changed = false
    for (const ev of events) {
      const entry = series.get(ev.id)
      if (!entry) continue
      if (ev.event === 'train.metric') {
        if (!Array.isArray(ev.point)) continue
        const list = points.get(ev.id) ?? []
        list.push(ev.point as unknown as MetricPoint)
        points.set(ev.id, list)
      } else if (ev.event === 'train.eval') {
        const step = ev.step as number
        const last = entry.evals[entry.evals.length - 1]
        if (typeof step === 'number' && (last === undefined || step > last[0])) {
          entry.evals.push([step, ev.val_loss as number])
          changed = true
        }
      } else {
        entry.log.push({ level: text(ev.level) || 'info', message: text(ev.message) })
        const arrivals = logArrivals.get(ev.id)
        if (arrivals) arrivals.lines++
        capLog(entry.log)
        changed = true
      }
    }
    for (const [id, list] of points) {
      const entry = series.get(id)
      if (entry && appendNewPoints(entry.steps, list) > 0) changed = true
    }
    if (changed) seriesVersion.value++
  }

  let schedule: Schedule | undefined
  let queue = batchQueue<LiveEvent>(flush)
  /** Tests run the batches when they choose. */
  function setScheduleForTest(next: Schedule): void {
    schedule = next
    queue = batchQueue<LiveEvent>(flush, schedule)
  }

  function onLabEvent(event: JsonObject): void {
    const name = text(event?.event)
    if (name === 'train.state') {
      storeJob(event.job)
      return
    }
    if (name !== 'train.metric' && name !== 'train.eval' && name !== 'train.log') return
    const id = text(event.id)
    if (!series.has(id)) return
    queue.push(event as LiveEvent)
  }

  return {
    jobs, listed, loading, error, bases, basesError, selectedId, detailLoading, detailError, seriesVersion, draft,
    report, reportPath, inspecting, inspectError, starting, startError, checkJobId,
    jobList, selected, runningJob, reportCurrent, draftPath,
    seriesOf, load, loadBases, open, close, inspect, start, resetDraft, stop, resume, remove, onLabEvent,
    setScheduleForTest,
  }
})
