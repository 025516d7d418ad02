// Any failure of a lab command or run as one sentence and the remedy the note offers.
import { toUiError } from '@/ipc'
import { useAction, type Action, type ActionOptions } from '@/stores/action'

export type LabRemedy = 'status' | 'plugins' | 'restart' | 'lending' | 'none'

export interface LabError {
  sentence: string
  remedy: LabRemedy
}

const RESTART_SENTENCE =
  'The kestrune service on this computer is older than this app. Restart it to pick up the new version.'

export function mapLabError(code: string, message: string | null | undefined): LabError {
  const text = typeof message === 'string' ? message.trim() : ''
  const or = (fallback: string) => text || fallback
  switch (code) {
    case 'not_enrolled':
      return { sentence: "This computer isn't set up with your Kelmar yet.", remedy: 'status' }
    case 'capability_disabled':
      return {
        sentence: 'Models on this computer are turned off. Turn on the quillmar plug-in to use them.',
        remedy: 'plugins',
      }
    case 'unknown_op':
      return { sentence: RESTART_SENTENCE, remedy: 'restart' }
    case 'malformed_request':
      if (/unknown op/i.test(text)) return { sentence: RESTART_SENTENCE, remedy: 'restart' }
      return { sentence: or("The service didn't understand that request."), remedy: 'none' }
    case 'bridge_disconnected':
      return { sentence: "The kestrune service on this computer isn't running.", remedy: 'status' }
    case 'bridge_timeout':
      return { sentence: "The kestrune service didn't answer in time. Try again in a moment.", remedy: 'none' }
    case 'picture_model_not_found':
    case 'model_not_found':
      return { sentence: or("That model isn't on this computer."), remedy: 'lending' }
    case 'not_enough_memory':
      return {
        sentence: or(
          "This computer doesn't have enough free memory for that. Close something large, or pick a smaller model.",
        ),
        remedy: 'none',
      }
    case 'context_exceeded':
      return { sentence: or('The conversation is longer than this model can hold. Start a new one.'), remedy: 'none' }
    case 'window_not_authorized':
      return { sentence: "This window can't do that.", remedy: 'none' }
    default:
      return { sentence: or('Something went wrong.'), remedy: 'none' }
  }
}

/** A failure from the command layer ({code, message} or anything else) as a lab error. */
export function labErrorOf(failure: unknown): LabError {
  const { code, message } = toUiError(failure)
  return mapLabError(code, typeof message === 'string' ? message : null)
}

/** A form's own refusal. */
export const localLabError = (sentence: string): LabError => ({ sentence, remedy: 'none' })

/** A page action whose failure is a lab note: its sentence and the remedy the note offers. */
export function useLabAction(options: Omit<ActionOptions<LabError>, 'reading'> = {}): Action<LabError> {
  return useAction({ ...options, reading: labErrorOf })
}
