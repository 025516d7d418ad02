// What the approval window says about host actions and sign-in outcomes.

const HOST_ACTIONS: Record<string, { headline: string; effect: string }> = {
  free_model_space: {
    headline: 'Free up model space',
    effect:
      'Opens your models, where you can see what you are holding and remove what you do not want. Nothing is deleted for you.',
  },
  update_agent: {
    headline: 'Update kestrune',
    effect: 'Opens the updater. It will ask again before installing anything.',
  },
}

const UNKNOWN_ACTION = {
  headline: 'A request from your account',
  effect: 'This app does not know what this request means, so it will not open anything.',
}

const hostActionWords = (action: unknown) =>
  (typeof action === 'string' && Object.hasOwn(HOST_ACTIONS, action) && HOST_ACTIONS[action]) || UNKNOWN_ACTION

export const hostActionHeadline = (action: unknown): string => hostActionWords(action).headline
export const hostActionEffect = (action: unknown): string => hostActionWords(action).effect

export interface SignInOutcomeText {
  title: string
  detail: string
  alert: boolean
}

const OUTCOMES: Record<string, SignInOutcomeText> = {
  approved: { title: "You're signed in.", detail: 'You can go back to your browser.', alert: false },
  denied: { title: 'Sign-in refused.', detail: 'Nobody was let in.', alert: false },
  wrong_number: {
    title: 'Sign-in refused.',
    detail: "That number didn't match, so the sign-in was refused. If it was you, start again on the sign-in page.",
    alert: true,
  },
  gone: { title: 'Already answered.', detail: 'This sign-in was answered somewhere else, or it ran out of time.', alert: false },
  expired: { title: 'Ran out of time.', detail: 'If it was you, start again on the sign-in page.', alert: false },
}

export function signInOutcomeText(outcome: unknown): SignInOutcomeText {
  if (typeof outcome === 'string' && Object.hasOwn(OUTCOMES, outcome)) return OUTCOMES[outcome]
  return { title: 'Answer sent.', detail: '', alert: false }
}
