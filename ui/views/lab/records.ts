// Fixed lists, defaults and the model-name rule the lab's stores and dialogs
// compare against.

/** A model name the service takes: what training names and publishing check. */
export const modelNamePattern = /^[a-z0-9][a-z0-9.-]{0,63}$/

/** A text made into a model name: lower case, other characters as dashes, at most 64. */
export function slugModelName(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9.]+/g, '-')
    .replace(/^[.-]+|[.-]+$/g, '')
    .slice(0, 64)
}

export const modelVisibilities = ['private', 'kelmar', 'public'] as const
export const runEndPhases: readonly string[] = ['done', 'failed', 'cancelled']
export const publishEndStates: readonly string[] = ['done', 'failed', 'cancelled']
export const trainingEndStates: readonly string[] = ['done', 'stopped', 'failed']

export const defaultHyper = Object.freeze({
  epochs: 3,
  learning_rate: 0.0002,
  batch_size: 1,
  max_seq_length: 2048,
  gradient_accumulation_steps: 4,
  warmup_fraction: 0.03,
  max_grad_norm: 1,
  lora_rank: 16,
  lora_alpha: 32,
  lora_targets: Object.freeze(['q_proj', 'k_proj', 'v_proj', 'o_proj']) as readonly string[],
  checkpoint_interval: 100,
  eval_interval: 50,
  seed: 0,
})

export type Hyper = { -readonly [K in keyof typeof defaultHyper]: K extends 'lora_targets' ? string[] : number }

/** A copy to edit, with its own list of targets. */
export const copyDefaultHyper = (): Hyper => ({ ...defaultHyper, lora_targets: [...defaultHyper.lora_targets] })

/** The final text of a finished chat run's result. */
export function messageText(result: unknown): string {
  if (typeof result !== 'object' || result === null) return ''
  const message = (result as { message?: unknown }).message
  if (typeof message === 'string') return message
  if (typeof message === 'object' && message !== null) {
    const content = (message as { content?: unknown }).content
    if (typeof content === 'string') return content
  }
  return ''
}
