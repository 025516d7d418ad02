// How the Library page words its models and publications.
import { licenseName } from '@/lib/labels'
import type { ChatModel } from '@/views/lab/models'
import type { PublishJob, PublishedModel } from '@/views/lab/libraryStore'

/** `models` and `published` are null while their lists have not come. */
export function libraryStripLine(reachable: boolean, models: number | null, published: number | null, sending: number): string {
  if (!reachable) return 'Service not running'
  const parts: string[] = []
  if (models !== null) parts.push(models === 1 ? '1 model on this computer' : `${models} models on this computer`)
  if (published !== null) parts.push(`${published} published`)
  if (sending > 0) parts.push(`${sending} sending`)
  return parts.join(' · ')
}

export function chatModelDetails(model: ChatModel & { pooled?: boolean }): string {
  const length = model.context_len ?? 0
  const context = length >= 1024 ? `${Math.round(length / 1024)}K context` : length > 0 ? `${length} context` : ''
  return [
    model.family ?? '',
    model.quantization ?? '',
    context,
    model.vision ? 'sees pictures' : '',
    model.pooled ? 'runs across your computers' : '',
  ]
    .filter((part) => part !== '')
    .join(' · ')
}

export function publishedFacts(model: PublishedModel): string {
  const facts = [model.family ?? '', model.quantization ?? '', model.license ? licenseName(model.license) : '']
    .filter((part) => part !== '')
    .join(' · ')
  return model.description ? `${facts} — ${model.description}` : facts
}

/** sent ÷ total as a percentage up to 100; open while the total is unknown. */
export function sendingPercent(job: PublishJob): number | null {
  const total = job.total_bytes ?? 0
  if (!(total > 0)) return null
  return Math.min(100, ((job.sent_bytes ?? 0) / total) * 100)
}
