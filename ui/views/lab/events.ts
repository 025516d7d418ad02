// The model lab's raw service events arrive as one interface event; each lab
// page takes the names of its own prefix in its own `events.ts`.
import { EVENTS, type JsonObject } from '@/ipc'
import { routeEvent } from '@/stores/registry'

export type LabPrefix = 'studio.' | 'train.' | 'publish.'

/** The event's name; empty when it has none. */
export const labEventName = (event: JsonObject | null | undefined): string =>
  typeof event?.event === 'string' ? event.event : ''

/** Hands every lab event whose name begins with `prefix` to `take`, in arrival order; returns the undo for tests. */
export function routeLabEvents(prefix: LabPrefix, take: (event: JsonObject) => void): () => void {
  return routeEvent(EVENTS.lab, (event) => {
    if (labEventName(event).startsWith(prefix)) take(event)
  })
}

const importWatchers: (() => void)[] = []

/**
 * Calls `watch` each time a training has just imported the model it made, so
 * the page that lists the models on this computer reads them again. Declared
 * at module level; returns the undo for tests.
 */
export function onTrainedModelImported(watch: () => void): () => void {
  importWatchers.push(watch)
  return () => {
    const at = importWatchers.indexOf(watch)
    if (at >= 0) importWatchers.splice(at, 1)
  }
}

export function trainedModelImported(): void {
  for (const watch of importWatchers) watch()
}
