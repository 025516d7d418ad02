// Pure pieces of the pictures panel: model labels, acceptance, the status line.
import { formatBytes } from '@/lib/format'
import { licenseName } from '@/lib/labels'
import type { PictureModel } from '@/views/lab/models'
import { pictureReadiness, pictureStageOf, pictureStageWord, type PictureStage } from '@/views/lab/words'
import type { PictureRun } from './pictureSlice'

export const needsAcceptance = (m: PictureModel) =>
  m.complete === true && m.license_terms?.requires_acknowledgement === true && m.acknowledged !== true

export const licenceNameOf = (m: PictureModel) => m.license_terms?.name || licenseName(m.license ?? '')

export function pictureModelLabel(m: PictureModel): string {
  let label = `${m.name} — ${licenceNameOf(m)} · ${formatBytes(m.size_bytes ?? 0)}`
  if (!m.ready_for_owner) label += ` · ${pictureReadiness(m)}`
  return label
}

export function pictureStatusLine(run: PictureRun, busy: boolean): string {
  if (run.phase === 'queued') return 'Waiting its turn'
  if (run.phase === 'done') return 'Done'
  if (run.stage === 'denoising' && run.steps > 0) return `Drawing — step ${run.step} of ${run.steps}`
  if (run.stage) return pictureStageWord(run.stage)
  return busy ? 'Starting' : ''
}

/** Which of the three stages is current; all done when the run is. */
export function currentStageIndex(run: PictureRun): number | 'all' | null {
  if (run.phase === 'done') return 'all'
  if (!run.stage) return run.phase === 'queued' || run.phase === 'loading' ? 0 : null
  const order: PictureStage[] = ['prompt', 'draw', 'develop']
  return order.indexOf(pictureStageOf(run.stage))
}
