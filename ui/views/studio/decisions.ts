// The decision form's question model: new questions, validation against the
// head's limits, the text sent as state, and reading the answers.
import { canonicalJson, readStrictJson } from '@/views/lab/strictJson'

export type QuestionKind = 'choice' | 'score' | 'noul'

export interface QuestionOption {
  label: string
  description: string
}

export interface QuestionDraft {
  key: string
  id: string
  type: QuestionKind
  instructions: string
  options: QuestionOption[]
}

export interface DecisionLimits {
  questions: number
  options: number
  levels: number
}

export const decideLimits: DecisionLimits = { questions: 32, options: 20, levels: 20 }
export const raskLimits: DecisionLimits = { questions: 64, options: 255, levels: 10 }
export const limitsOf = (head: string) => (head === 'rask' ? raskLimits : decideLimits)

let questionCounter = 0

export function startingOptions(kind: QuestionKind): QuestionOption[] {
  if (kind === 'choice') return [{ label: '', description: '' }, { label: '', description: '' }]
  if (kind === 'score') return ['0', '1', '2'].map((label) => ({ label, description: '' }))
  return []
}

export function newQuestion(kind: QuestionKind = 'choice'): QuestionDraft {
  questionCounter += 1
  return { key: `q${Date.now().toString(36)}${questionCounter}`, id: '', type: kind, instructions: '', options: startingOptions(kind) }
}

export function questionSlug(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 40)
    .replace(/-+$/, '')
}

export interface WireQuestion {
  id: string
  type: QuestionKind
  instructions: string
  options: { label: string; description?: string }[]
}

export type Validation = { ok: true; questions: WireQuestion[] } | { ok: false; index: number; error: string }

export function validateQuestions(drafts: readonly QuestionDraft[], limits: DecisionLimits): Validation {
  const fail = (index: number, error: string): Validation => ({ ok: false, index, error })
  if (drafts.length === 0) return fail(-1, 'Add a question to ask.')
  if (drafts.length > limits.questions) return fail(-1, `Ask at most ${limits.questions} questions at once.`)
  const names = new Set<string>()
  const wire: WireQuestion[] = []
  for (const [i, draft] of drafts.entries()) {
    const instructions = draft.instructions.trim()
    if (!instructions) return fail(i, 'Write the question.')
    const typed = draft.id.trim()
    let name = typed || questionSlug(instructions) || `q${i + 1}`
    if (names.has(name)) {
      if (typed) return fail(i, `Two questions are both named “${name}”.`)
      // The suffixed name may be taken too (typed by an earlier question).
      const base = name
      let suffix = i + 1
      do name = `${base}-${suffix++}`
      while (names.has(name))
    }
    names.add(name)
    let options: WireQuestion['options'] = []
    if (draft.type === 'choice') {
      const kept = draft.options
        .map((o) => ({ label: o.label.trim(), description: o.description.trim() }))
        .filter((o) => o.label || o.description)
      if (kept.length < 2) return fail(i, 'A choice needs at least two options.')
      if (kept.length > limits.options) return fail(i, `A choice can have at most ${limits.options} options.`)
      if (kept.some((o) => !o.label)) return fail(i, 'Every option needs a label.')
      const labels = new Set<string>()
      for (const o of kept) {
        if (labels.has(o.label)) return fail(i, `Two options are both called “${o.label}”.`)
        labels.add(o.label)
      }
      options = kept.map((o) => (o.description ? { label: o.label, description: o.description } : { label: o.label }))
    } else if (draft.type === 'score') {
      const levels = draft.options.map((o) => o.description.trim()).filter(Boolean)
      if (levels.length < 2) return fail(i, 'A score needs at least two levels.')
      if (levels.length > limits.levels) return fail(i, `A score can have at most ${limits.levels} levels.`)
      options = levels.map((description, at) => ({ label: String(at), description }))
    } else {
      const no = draft.options[0]?.description.trim() ?? ''
      const yes = draft.options[1]?.description.trim() ?? ''
      if (Boolean(no) !== Boolean(yes)) return fail(i, 'Say what both “no” and “yes” mean, or neither.')
      if (no && yes) options = [{ label: 'no', description: no }, { label: 'yes', description: yes }]
    }
    wire.push({ id: name, type: draft.type, instructions, options })
  }
  return { ok: true, questions: wire }
}

/** The text sent as the decision's state; throws the reader's syntax error for bad JSON. */
export function stateText(mode: 'text' | 'json', typed: string, head: string): string {
  if (mode !== 'json') return typed
  return head === 'rask' ? canonicalJson(typed) : readStrictJson(typed)
}

export interface DecisionAnswer {
  id?: string
  type?: string
  choice?: string
  score?: number
  noul?: number
  probabilities?: [string, number][]
  confidence?: number
  act_probability?: number
  calibration?: string
  tokens?: number
  raw_logits?: number[]
}

export function helpProbability(answer: DecisionAnswer): number {
  const act = answer.act_probability
  if (typeof act !== 'number' || !Number.isFinite(act)) return 0
  return Math.min(1, Math.max(0, 1 - act))
}

export interface AnswerBar {
  label: string
  probability: number
  chosen: boolean
}

export function answerBars(answer: DecisionAnswer, question: WireQuestion | undefined): AnswerBar[] {
  const pairs = Array.isArray(answer.probabilities) ? answer.probabilities : []
  let chosen = -1
  if (answer.type === 'choice' && typeof answer.choice === 'string') {
    chosen = pairs.findIndex(([label]) => label === answer.choice)
  } else if (answer.type === 'score' && typeof answer.score === 'number' && pairs.length) {
    chosen = Math.min(pairs.length - 1, Math.max(0, Math.round(answer.score)))
  }
  if (chosen < 0) {
    pairs.forEach(([, p], i) => {
      if (chosen < 0 || p > pairs[chosen][1]) chosen = i
    })
  }
  return pairs.map(([label, probability], i) => {
    let shown = label
    const description = question?.options[i]?.description
    if (answer.type === 'score') shown = description || label
    else if (answer.type === 'noul') shown = description || (i === 0 ? 'No' : 'Yes')
    return { label: shown, probability, chosen: i === chosen }
  })
}

export function answerText(answer: DecisionAnswer, question: WireQuestion | undefined): string {
  if (answer.type === 'score') {
    if (typeof answer.score !== 'number') return '—'
    const description = question?.options[Math.round(answer.score)]?.description
    return description ? `${answer.score.toFixed(1)} — ${description}` : answer.score.toFixed(2)
  }
  if (answer.type === 'noul') {
    if (typeof answer.noul !== 'number') return '—'
    return answer.noul >= 0.5 ? 'Yes' : 'No'
  }
  return answer.choice || '—'
}
