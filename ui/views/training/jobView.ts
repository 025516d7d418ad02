// How the Training page words and draws a job.
import type { ChatModel } from '@/views/lab/models'
import type { ChartSeries, Point } from '@/views/lab/chart'
import { formatCount, formatEta, formatStamp } from '@/views/lab/format'
import { baseLicense } from '@/views/lab/lineage'
import { trainingStateWord } from '@/views/lab/words'
import { isActiveJob, seriesColumn, type MetricPoint, type TrainingJob } from './rules'
import type { JobSeries, SuggestedBase } from './trainingStore'

const finite = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x)

/** step ÷ total as a percentage up to 100; null while the total is unknown. */
export function jobPercent(job: TrainingJob): number | null {
  const total = job.progress?.total_steps ?? 0
  if (!(total > 0)) return null
  return Math.min(100, ((job.progress?.step ?? 0) / total) * 100)
}

export function jobRowLine(job: TrainingJob, now = Date.now()): string {
  const p = job.progress ?? {}
  const parts: string[] = []
  if ((p.total_steps ?? 0) > 0) parts.push(`step ${p.step ?? 0} of ${p.total_steps}`)
  if (finite(p.loss) && p.loss !== 0) parts.push(`loss ${p.loss.toFixed(3)}`)
  if (isActiveJob(job)) {
    if ((p.eta_ms ?? 0) > 0) parts.push(`${formatEta(p.eta_ms)} left`)
  } else {
    parts.push(formatStamp(job.finished_at_ms ?? job.created_at_ms, now))
  }
  return parts.join(' · ')
}

/** `jobCount` is null until the job list has come: a running job known from its events is said all the same. */
export function trainingStripLine(reachable: boolean, running: TrainingJob | null, jobCount: number | null): string {
  if (!reachable) return 'Service not running'
  if (running) {
    const p = running.progress ?? {}
    const parts = [`${trainingStateWord(running.state)} ${running.name ?? ''}`.trim()]
    if ((p.total_steps ?? 0) > 0) parts.push(`step ${p.step ?? 0} of ${p.total_steps}`)
    if ((p.eta_ms ?? 0) > 0) parts.push(`${formatEta(p.eta_ms)} left`)
    return parts.join(' · ')
  }
  if (jobCount === null) return ''
  if (jobCount === 0) return 'Nothing training'
  return `Nothing training · ${jobCount} ${jobCount === 1 ? 'job' : 'jobs'}`
}

export function trainableShare(job: TrainingJob): string {
  const trainable = job.progress?.trainable_params
  const total = job.progress?.total_params
  if (!finite(trainable)) return '—'
  if (!finite(total) || total <= 0) return formatCount(trainable)
  return `${formatCount(trainable)} of ${formatCount(total)} (${((trainable / total) * 100).toFixed(2)}%)`
}

/** A moving average with factor 0.1 for a loss column whose own smoothing is missing. */
export function smoothed(points: readonly Point[], factor = 0.1): [number, number][] {
  let average = NaN
  return points.map(([x, v]) => {
    if (finite(v)) average = Number.isNaN(average) ? v : average + factor * (v - average)
    return [x, average]
  })
}

export interface JobCharts {
  loss: ChartSeries[]
  lr: ChartSeries[]
  grad: ChartSeries[]
  speed: ChartSeries[]
}

export function jobCharts(entry: JobSeries): JobCharts {
  const steps = entry.steps as MetricPoint[]
  const loss = seriesColumn(steps, 'loss')
  const ema = seriesColumn(steps, 'lossEma')
  const hasEma = ema.some(([, v]) => finite(v) && v !== 0)
  const lossSeries: ChartSeries[] = [
    { id: 'loss', label: 'Loss', points: loss, tone: 'faint' },
    { id: 'smoothed', label: 'Smoothed', points: hasEma ? ema : smoothed(loss), tone: 'accent' },
  ]
  if (entry.evals.length > 0) {
    lossSeries.push({ id: 'eval', label: 'On held-back rows', points: [...entry.evals], tone: 'warn', dots: true })
  }
  return {
    loss: lossSeries,
    lr: [{ id: 'lr', label: 'Learning rate', points: seriesColumn(steps, 'lr'), tone: 'active' }],
    grad: [{ id: 'grad', label: 'Gradient size', points: seriesColumn(steps, 'gradNorm'), tone: 'warn' }],
    speed: [{ id: 'speed', label: 'Tokens per second', points: seriesColumn(steps, 'tokensPerSecond'), tone: 'ok' }],
  }
}

/**
 * The model a finished job made: the studio's record of it, or one made from
 * the result. Its licence is the base's when the suggestions know the base and
 * the record has none, so publishing offers the licence the model inherits.
 */
export function trainedModel(job: TrainingJob, chat: readonly ChatModel[], bases: readonly SuggestedBase[] | null): ChatModel | null {
  const imported = job.result?.imported
  if (!imported) return null
  const found = chat.find((m) => (imported.digest && m.digest === imported.digest) || (imported.name && m.name === imported.name))
  const model: ChatModel & { format?: string; pooled?: boolean } = found
    ? { ...found }
    : {
        digest: imported.digest,
        name: imported.name ?? '',
        family: '',
        architecture: '',
        license: '',
        quantization: job.result?.quantization ?? '',
        format: 'gguf',
        size_bytes: job.result?.size_bytes ?? 0,
        context_len: 0,
        vision: false,
        locally_imported: false,
        pooled: false,
        trained: true,
      }
  if (!model.license?.trim()) model.license = baseLicense(job, bases) || model.license
  return model
}

export function logLevel(level: string): 'info' | 'warn' | 'error' | 'debug' {
  if (level === 'warn' || level === 'warning') return 'warn'
  if (level === 'error' || level === 'debug') return level
  return 'info'
}
