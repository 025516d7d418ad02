// The decision slice of the studio store: the form, validation, and the run.
import { computed, ref, type ComputedRef, type Ref } from 'vue'
import { studioDecide, type JsonObject } from '@/ipc'
import { mapLabError, useLabAction, type LabError } from '@/views/lab/labError'
import type { DecisionModel } from '@/views/lab/models'
import { runEndPhases } from '@/views/lab/records'
import { StateSyntaxError } from '@/views/lab/strictJson'
import type { RunKind } from '@/views/lab/words'
import { limitsOf, newQuestion, stateText, validateQuestions, type QuestionDraft, type WireQuestion } from './decisions'
import type { StudioEvent } from './types'

export interface DecisionDraft {
  stateMode: 'text' | 'json'
  stateText: string
  questions: QuestionDraft[]
  allowAnyScript: boolean
}

export interface DecisionRun {
  runId: string | null
  phase: string | null
  questions: WireQuestion[]
  result: JsonObject | null
  stats: JsonObject | null
  error: LabError | null
}

const emptyRun = (over: Partial<DecisionRun> = {}): DecisionRun => ({
  runId: null, phase: null, questions: [], result: null, stats: null, error: null, ...over,
})

interface Core {
  decisionModel: Ref<string>
  decisionModels: ComputedRef<DecisionModel[]>
  withStart<T extends { run_id?: unknown }>(kind: RunKind, start: () => Promise<T>, onReply: (runId: string) => void): Promise<T>
}

export function createDecisionSlice(core: Core) {
  const decisionDraft = ref<DecisionDraft>({ stateMode: 'text', stateText: '', questions: [newQuestion('choice')], allowAnyScript: false })
  const decisionRun = ref<DecisionRun>(emptyRun())
  const sending = ref(false)
  const decisionProblem = ref<{ index: number; message: string } | null>(null)
  // A start that fails is shown as the run's own error.
  const sender = useLabAction({ busy: sending })

  const decisionBusy = computed(() => {
    if (sending.value) return true
    const { runId, phase } = decisionRun.value
    return runId !== null && phase !== null && !runEndPhases.includes(phase)
  })
  const decisionHead = computed(() => {
    const key = core.decisionModel.value
    const model = core.decisionModels.value.find((m) => (m.digest || m.name) === key)
    return model?.head || 'wuvo'
  })
  const decisionCaps = computed(() => limitsOf(decisionHead.value))

  async function askDecision(): Promise<boolean> {
    if (decisionBusy.value) return false
    decisionProblem.value = null
    const draft = decisionDraft.value
    if (!draft.stateText.trim()) {
      decisionProblem.value = { index: -1, message: 'Write what the questions are about.' }
      return false
    }
    let state: string
    try {
      state = stateText(draft.stateMode, draft.stateText, decisionHead.value)
    } catch (error) {
      if (!(error instanceof StateSyntaxError)) throw error
      decisionProblem.value = { index: -1, message: error.message }
      return false
    }
    const checked = validateQuestions(draft.questions, decisionCaps.value)
    if (!checked.ok) {
      decisionProblem.value = { index: checked.index, message: checked.error }
      return false
    }
    decisionRun.value = emptyRun({ phase: 'queued', questions: checked.questions })
    const params: JsonObject = { state, questions: checked.questions as unknown as JsonObject[] }
    if (core.decisionModel.value) params.model = core.decisionModel.value
    if (draft.allowAnyScript) params.allow_any_script = true
    let started = false
    const sent = await sender.run(() =>
      core.withStart('decide', () => studioDecide(params) as Promise<{ run_id?: unknown }>, (runId) => {
        decisionRun.value = { ...decisionRun.value, runId }
        started = true
      }),
    )
    if (!sent) decisionRun.value = { ...decisionRun.value, phase: 'failed', error: sender.error.value }
    return sent && started
  }

  function onDecisionEvent(event: StudioEvent): void {
    const run = decisionRun.value
    if (event.run_id !== run.runId) return
    if (event.event === 'studio.run') {
      decisionRun.value = { ...run, phase: typeof event.phase === 'string' ? event.phase : run.phase }
    } else if (event.event === 'studio.done' && event.kind === 'decide') {
      decisionRun.value = { ...run, phase: 'done', result: (event.result as JsonObject) ?? null, stats: (event.stats as JsonObject) ?? null }
    } else if (event.event === 'studio.failed') {
      const cancelled = event.code === 'cancelled'
      decisionRun.value = {
        ...run,
        phase: cancelled ? 'cancelled' : 'failed',
        error: cancelled ? null : mapLabError(String(event.code ?? ''), typeof event.message === 'string' ? event.message : ''),
      }
    }
  }

  return {
    onDecisionEvent,
    exposed: { decisionDraft, decisionRun, decisionBusy, decisionProblem, decisionHead, decisionCaps, askDecision },
  }
}
