// Placeholder until the session lands.
import type { DeskSession, DeskSessionOptions, DeskTransport } from './types'

export function createDeskSession(_transport: DeskTransport, _options: DeskSessionOptions = {}): DeskSession {
  throw new Error('not built yet')
}
