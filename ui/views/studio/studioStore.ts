// The Studio page's store: the choice among the lab's models, the engine, the registry of runs, the
// start protocol that holds a run's events until its start reply names it, and
// the chat slice. Every "studio." event arrives through `onLabEvent`.
import { defineStore } from 'pinia'
import { mergeInto } from '@/lib/keyed'
import { computed, onScopeDispose, ref } from 'vue'
import { studioEngine, studioRuns, type JsonObject, type UiError } from '@/ipc'
import { textOr } from '@/lib/records'
import { useLabAction, type LabError } from '@/views/lab/labError'
import { useLabModelsStore } from '@/views/lab/models'
import { runEndPhases } from '@/views/lab/records'
import type { RunKind } from '@/views/lab/words'
import { createChatSlice } from './chatSlice'
import { createDecisionSlice } from './decisionSlice'
import { createPictureSlice } from './pictureSlice'
import type { RunRecord, StudioEvent } from './types'

export const MAX_ENDED_RUNS = 20
export const MAX_EARLY_EVENTS = 4000
export const ENGINE_REFRESH_MS = 300
export const NOT_STARTED = "The service didn't start it. Try again."
/** How often the engine card reads the engine while it is shown. */
export const ENGINE_POLL_MS = 2000

export type StudioTab = 'chat' | 'pictures' | 'decisions'

const text = (value: unknown): string | undefined => textOr(value, undefined)
const num = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined)
const RUN_KINDS: readonly string[] = ['chat', 'image', 'decide']
const runKind = (value: unknown): RunKind | undefined =>
  typeof value === 'string' && RUN_KINDS.includes(value) ? (value as RunKind) : undefined

interface Keyed {
  name?: string
  digest?: string
}
const findByKey = <T extends Keyed>(list: readonly T[], key: string, byDigest = true): T | undefined =>
  key ? list.find((m) => m.name === key || (byDigest && m.digest === key)) : undefined
const keyOf = (model: Keyed | undefined) => model?.digest || model?.name || ''

export const useStudioStore = defineStore('studio', () => {
  // The lab's list of the models on this computer, which the studio chooses from.
  const lab = useLabModelsStore()
  const models = computed(() => lab.models)
  const modelsLoading = computed(() => lab.loading)
  const modelsError = computed(() => lab.error)
  const engine = ref<JsonObject | null>(null)
  const engineError = ref<LabError | null>(null)
  // The card reads the engine every 2 s and after run events: a slow read
  // must not replace what a newer one brought. A failure stays shown until a
  // read succeeds.
  const engineRead = useLabAction({ error: engineError, keepsError: true, newestWins: true })
  /** The engine's run list has answered: until then nothing can be said to be running or not. */
  const runsListed = ref(false)
  // Shown only while the list has never come; the runs' events keep the registry.
  const runsError = ref<LabError | null>(null)
  const runsRead = useLabAction({ error: runsError, keepsError: true, newestWins: true })
  const tab = ref<StudioTab>('chat')
  const chatModel = ref('')
  const pictureModel = ref('')
  const decisionModel = ref('')
  const runs = ref(new Map<string, RunRecord>())

  const myRuns = new Map<string, RunKind>()
  let startsInFlight = 0
  const earlyEvents = new Map<string, StudioEvent[]>()
  let pendingPrefillModel: string | null = null
  let engineTimer: ReturnType<typeof setTimeout> | null = null

  const chatModels = computed(() => lab.chat)
  const pictureModels = computed(() => lab.pictures)
  const decisionModels = computed(() => lab.decision)
  const selectedChatModel = computed(() => findByKey(chatModels.value, chatModel.value) ?? null)
  /** What a model field says before the models are known: that they are loading, or why they could not be read. */
  const modelsNote = computed(() => (models.value !== null ? null : (modelsError.value?.sentence ?? 'Loading…')))
  const activeRuns = computed(() =>
    [...runs.value.values()].filter((r) => !runEndPhases.includes(r.phase)).sort((a, b) => a.seen_at - b.seen_at),
  )

  function chooseSelections(): void {
    const m = models.value
    const defaults = m?.defaults ?? {}
    const chat = m?.chat ?? []
    if (!findByKey(chat, chatModel.value)) {
      chatModel.value = keyOf(findByKey(chat, defaults.chat ?? '') ?? chat[0])
    }
    const pictures = m?.pictures ?? []
    if (!findByKey(pictures, pictureModel.value)) {
      const pick = findByKey(pictures, defaults.image ?? '') ?? pictures.find((p) => p.ready_for_owner) ?? pictures[0]
      pictureModel.value = pick?.name ?? ''
    }
    const decision = m?.decision ?? []
    if (!findByKey(decision, decisionModel.value)) {
      const pick = findByKey(decision, defaults.decide ?? '') ?? decision.find((d) => d.configured) ?? decision[0]
      decisionModel.value = keyOf(pick)
    }
  }

  /** Reads the models; `applyPendingPrefill` false leaves a navigation's model for a later read. */
  async function loadModels({ applyPendingPrefill = true } = {}): Promise<void> {
    await lab.load(chooseSelections)
    if (applyPendingPrefill && pendingPrefillModel !== null) {
      const model = pendingPrefillModel
      pendingPrefillModel = null
      applyPrefill(tab.value, model)
    }
  }

  async function loadEngine(): Promise<void> {
    await engineRead.run(async ({ land }) => {
      const reply = (await studioEngine()) as JsonObject
      // Read every two seconds while shown: only what changed may redraw the card.
      land(() => (engine.value = mergeInto(engine.value, reply) as JsonObject))
    })
  }

  // A store that goes must not read the engine afterwards.
  onScopeDispose(() => {
    if (engineTimer !== null) clearTimeout(engineTimer)
    engineTimer = null
  })

  function refreshEngineSoon(delay = ENGINE_REFRESH_MS): void {
    if (engineTimer !== null) return
    engineTimer = setTimeout(() => {
      engineTimer = null
      void loadEngine()
    }, delay)
  }

  function prune(): void {
    const ended = [...runs.value.values()].filter((r) => runEndPhases.includes(r.phase))
    if (ended.length <= MAX_ENDED_RUNS) return
    ended.sort((a, b) => b.seen_at - a.seen_at)
    for (const gone of ended.slice(MAX_ENDED_RUNS)) runs.value.delete(gone.run_id)
  }

  async function loadRuns(): Promise<void> {
    await runsRead.run(async ({ land }) => {
      const listed = (await studioRuns()) as JsonObject[]
      land(() => {
        mergeRuns(listed)
        runsListed.value = true
      })
    })
  }

  function mergeRuns(listed: JsonObject[]): void {
    for (const entry of Array.isArray(listed) ? listed : []) {
      const id = text(entry?.run_id)
      if (!id) continue
      const existing = runs.value.get(id)
      runs.value.set(id, {
        run_id: id,
        kind: runKind(entry.kind) ?? existing?.kind ?? 'chat',
        phase: text(entry.phase) ?? existing?.phase ?? 'queued',
        model: text(entry.model) ?? '',
        t_ms: num(entry.t_ms) ?? 0,
        message: text(entry.message) ?? null,
        mine: myRuns.has(id),
        seen_at: existing?.seen_at ?? Date.now(),
      })
    }
    prune()
  }

  function upsertRun(id: string, from: { kind?: unknown; phase?: unknown; model?: unknown; t_ms?: unknown }, message?: { value: unknown }): void {
    const existing = runs.value.get(id)
    runs.value.set(id, {
      run_id: id,
      kind: runKind(from.kind) ?? existing?.kind ?? 'chat',
      phase: text(from.phase) ?? existing?.phase ?? 'queued',
      model: text(from.model) ?? existing?.model ?? '',
      t_ms: num(from.t_ms) ?? existing?.t_ms ?? 0,
      message: message ? (text(message.value) ?? null) : (existing?.message ?? null),
      mine: myRuns.has(id),
      seen_at: Date.now(),
    })
    prune()
  }

  // Each kind's slice takes the events of its own runs.
  const slices: Partial<Record<RunKind, (event: StudioEvent) => void>> = {}

  function handToSlice(kind: RunKind, event: StudioEvent): void {
    slices[kind]?.(event)
  }

  function onLabEvent(event: JsonObject): void {
    const name = text(event?.event) ?? ''
    const id = text(event?.run_id)
    if (!name.startsWith('studio.') || !id) return
    const studioEvent = event as StudioEvent
    if (name === 'studio.run') {
      upsertRun(id, event, { value: event.message })
      refreshEngineSoon()
    } else if (name === 'studio.done') {
      upsertRun(id, { kind: event.kind, phase: 'done' })
      refreshEngineSoon()
    } else if (name === 'studio.failed') {
      upsertRun(id, { kind: event.kind, phase: event.code === 'cancelled' ? 'cancelled' : 'failed' }, { value: event.message })
      refreshEngineSoon()
    }
    const mine = myRuns.get(id)
    if (mine) {
      handToSlice(mine, studioEvent)
      return
    }
    if (startsInFlight > 0) {
      const held = earlyEvents.get(id) ?? []
      if (held.length < MAX_EARLY_EVENTS) held.push(studioEvent)
      earlyEvents.set(id, held)
    }
  }

  /** Runs `start`; events that overtake its reply are held and replayed once the reply names the run. */
  async function withStart<T extends { run_id?: unknown }>(kind: RunKind, start: () => Promise<T>, onReply: (runId: string) => void): Promise<T> {
    startsInFlight += 1
    try {
      const reply = await start()
      const id = text(reply?.run_id)
      // Without a run id nothing can be followed: the start failed.
      if (!id) throw { code: 'unknown', message: NOT_STARTED } satisfies UiError
      onReply(id)
      myRuns.set(id, kind)
      const record = runs.value.get(id)
      if (record) runs.value.set(id, { ...record, mine: true })
      const held = earlyEvents.get(id) ?? []
      earlyEvents.delete(id)
      for (const event of held) handToSlice(kind, event)
      return reply
    } finally {
      startsInFlight = Math.max(0, startsInFlight - 1)
      if (startsInFlight === 0) earlyEvents.clear()
    }
  }

  function applyPrefill(section: string | null | undefined, model: string | null | undefined): void {
    const word = typeof section === 'string' ? section.toLowerCase() : ''
    if (word === 'chat') tab.value = 'chat'
    else if (word === 'pictures' || word === 'picture' || word === 'images') tab.value = 'pictures'
    else if (word === 'decisions' || word === 'decide' || word === 'decision') tab.value = 'decisions'
    if (!model) return
    const chat = findByKey(chatModels.value, model)
    const picture = findByKey(pictureModels.value, model, false)
    const decision = findByKey(decisionModels.value, model)
    if (tab.value === 'pictures' && picture) pictureModel.value = picture.name
    else if (tab.value === 'decisions' && decision) decisionModel.value = keyOf(decision)
    else if (chat) {
      chatModel.value = keyOf(chat)
      if (!section) tab.value = 'chat'
    } else if (picture) {
      pictureModel.value = picture.name
      if (!section) tab.value = 'pictures'
    } else if (decision) {
      decisionModel.value = keyOf(decision)
      if (!section) tab.value = 'decisions'
    } else pendingPrefillModel = model
  }

  const chat = createChatSlice({ chatModel, selectedChatModel, runs, withStart })
  slices.chat = chat.onChatEvent
  // Accepting a licence reloads the models without taking a navigation's pending model.
  const pictures = createPictureSlice({ pictureModel, withStart, reloadModels: () => loadModels({ applyPendingPrefill: false }) })
  slices.image = pictures.onPictureEvent
  const decisions = createDecisionSlice({ decisionModel, decisionModels, withStart })
  slices.decide = decisions.onDecisionEvent

  return {
    models, modelsLoading, modelsError, engine, engineError, tab, chatModel, pictureModel, decisionModel, runs,
    runsListed, runsError, chatModels, pictureModels, decisionModels, selectedChatModel, modelsNote, activeRuns,
    loadModels, loadEngine, loadRuns, refreshEngineSoon, applyPrefill, onLabEvent,
    ...chat.exposed,
    ...pictures.exposed,
    ...decisions.exposed,
  }
})
