// Why a job of the network failed here, and why a model download failed.

const WORK_FAILURES: Record<string, string> = {
  kill_switch: 'stopped by the emergency stop',
  not_donating: 'this machine wasn’t donating that',
  paused: 'donation was paused',
  unknown_kid: 'couldn’t verify who signed this work',
  bad_signature: 'couldn’t verify who signed this work',
  over_budget: 'over the slice you set',
  resource_exhausted: 'no free slot on this machine',
  payload_too_large: 'the input was larger than this machine accepts',
  output_too_large: 'the result was larger than this machine sends back',
  input_fetch_failed: 'couldn’t download the input',
  module_fetch_failed: 'couldn’t download the program',
  output_upload_failed: 'the result couldn’t be sent back',
  model_not_cached: 'the model it needs isn’t on this machine',
  inference_unavailable: 'this machine couldn’t run the model',
  unsupported_world: 'this machine couldn’t run that kind of work',
  fuel_exhausted: 'it ran longer than its allowance',
  timeout: 'it ran out of time',
  trap: 'the program stopped with an error',
  internal: 'something went wrong on this machine',
}

export function workFailureWord(code: string | null | undefined): string {
  if (typeof code !== 'string' || code === '') return ''
  return Object.hasOwn(WORK_FAILURES, code) ? WORK_FAILURES[code] : code.replaceAll('_', ' ')
}

const PULL_FAILURES: Record<string, string> = {
  no_disk_budget: 'No space allowed for models.',
  over_budget: 'Larger than the space allowed for models.',
  would_evict: 'Out of space, and automatic removal is off.',
  no_session: 'Not connected to your Kelmar.',
  no_model_keys: "Your Kelmar doesn't publish models yet.",
  kill_switch_engaged: 'All access is stopped.',
  bad_signature: 'Signature check failed. Nothing kept.',
  bad_signature_encoding: 'Signature check failed. Nothing kept.',
  unknown_kid: 'Signature check failed. Nothing kept.',
  digest_mismatch: "Checksum didn't match the published file. Discarded.",
  model_too_large: 'Larger than this computer accepts.',
  model_not_found: 'No longer published by your Kelmar.',
  model_source_unavailable: 'Connection dropped. Retrying resumes from the partial file.',
  model_fetch_failed: 'Connection dropped. Retrying resumes from the partial file.',
  cancelled: 'Canceled. Downloading again resumes from the partial file.',
}

/** The download's own message stands in for a code this table does not know. */
export function pullFailureWord(code: string | null | undefined, message: string | null | undefined): string {
  if (typeof code === 'string' && Object.hasOwn(PULL_FAILURES, code)) return PULL_FAILURES[code]
  return typeof message === 'string' && message !== '' ? message : 'Download failed.'
}

const VISIBILITY_WORDS: Record<string, string> = {
  private: 'only your computers',
  kelmar: 'shared with your Kelmar',
  public: 'shared with everyone',
}

/** Who can see a catalog entry, and whether it is the user's own. */
export function visibilitySentence(entry: { visibility?: unknown; yours?: unknown }): string {
  const visibility = typeof entry.visibility === 'string' ? entry.visibility : ''
  const words = Object.hasOwn(VISIBILITY_WORDS, visibility) ? VISIBILITY_WORDS[visibility] : ''
  if (entry.yours === true) return words ? `yours, ${words}` : 'yours'
  return words
}
