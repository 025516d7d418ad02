import type { JsonObject } from '@/ipc'
import { labEventName, routeLabEvents, trainedModelImported } from '@/views/lab/events'
import { useTrainingStore } from './trainingStore'

const record = (value: unknown): Record<string, unknown> | undefined =>
  typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : undefined

export interface TrainingEvents {
  onLabEvent(event: JsonObject): void
  /** Jobs by id; a job's state is read before the store takes its event. */
  readonly jobs: ReadonlyMap<string, { state?: unknown }>
}

/**
 * Gives one "train." event to the store, then tells `imported` when it
 * reports a training just done whose model the service imported (the service
 * describes the imported model in a record).
 */
export function takeTrainEvent(event: JsonObject, training: TrainingEvents, imported: () => void): void {
  const job = record(event.job)
  const isState = labEventName(event) === 'train.state'
  const jobId = job?.id
  const previous = isState && typeof jobId === 'string' ? training.jobs.get(jobId)?.state : undefined
  training.onLabEvent(event)
  if (isState && job?.state === 'done' && previous !== 'done' && record(record(job.result)?.imported)) imported()
}

routeLabEvents('train.', (event) => takeTrainEvent(event, useTrainingStore(), trainedModelImported))
