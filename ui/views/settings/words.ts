// Status lights and words of the Settings sections.
import type { DaemonPosture } from '@/stores'
import type { UpdaterState } from './updater'

export type Light = 'ok' | 'warn' | 'alert' | 'off' | 'active'

export interface LightWord {
  state: Light
  word: string
}

export const SERVICE_WORDS: Record<DaemonPosture, LightWord> = {
  running: { state: 'ok', word: 'Running' },
  stopped: { state: 'warn', word: 'Stopped' },
  'not-installed': { state: 'off', word: 'Not installed' },
  unavailable: { state: 'alert', word: 'Binary missing' },
  unknown: { state: 'off', word: 'Checking' },
}

export const UPDATE_WORDS: Record<UpdaterState, LightWord> = {
  idle: { state: 'off', word: 'Not checked' },
  checking: { state: 'active', word: 'Checking' },
  'up-to-date': { state: 'ok', word: 'Up to date' },
  available: { state: 'warn', word: 'Update available' },
  downloading: { state: 'active', word: 'Downloading' },
  ready: { state: 'ok', word: 'Restarting' },
  unconfigured: { state: 'off', word: 'Not configured' },
  error: { state: 'alert', word: 'Check failed' },
}

const LEVEL_WORDS: Record<string, LightWord> = {
  ok: { state: 'ok', word: 'OK' },
  warn: { state: 'warn', word: 'Warn' },
  fail: { state: 'alert', word: 'Fail' },
  info: { state: 'off', word: 'Info' },
}

/** A level the page does not know shows as it came, unlit. */
export function levelLight(status: unknown): LightWord {
  if (typeof status === 'string' && Object.hasOwn(LEVEL_WORDS, status)) return LEVEL_WORDS[status]
  return { state: 'off', word: typeof status === 'string' ? status : '' }
}
