// The picture slice of the studio store: the form, the current run with its
// previews and per-step figures, the session's gallery and licence acceptance.
import { computed, ref, type Ref } from 'vue'
import { picturesAcceptLicense, studioCancel, studioImage, type JsonObject } from '@/ipc'
import { text } from '@/lib/records'
import { labErrorOf, localLabError, mapLabError, useLabAction, type LabError } from '@/views/lab/labError'
import { runEndPhases } from '@/views/lab/records'
import type { RunKind } from '@/views/lab/words'
import { DEFAULT_PRESET, pngDataUrl, presetOf, randomSeed } from './pictures'
import type { StudioEvent } from './types'

export const GALLERY_SIZE = 24

export interface PictureSettings {
  prompt: string
  negative: string
  sizeId: string
  steps: number | null
  guidance: number | null
  seed: number
  showForming: boolean
}

export interface PictureRun {
  runId: string | null
  phase: string | null
  stage: string | null
  step: number
  steps: number
  elapsedMs: number
  preview: (JsonObject & { url: string }) | null
  chart: { step: number[]; stepMs: number[]; velocity: number[]; change: number[] }
  result: (JsonObject & { url: string }) | null
  stats: JsonObject | null
  error: LabError | null
  params: JsonObject | null
}

export interface GalleryItem {
  key: string
  url: string
  prompt: string
  negative: string
  seed: number
  width: number
  height: number
  steps: number
  guidance: number
  model: string
  totalMs: number
  at: number
}

export const emptyPictureRun = (over: Partial<PictureRun> = {}): PictureRun => ({
  runId: null, phase: null, stage: null, step: 0, steps: 0, elapsedMs: 0, preview: null,
  chart: { step: [], stepMs: [], velocity: [], change: [] }, result: null, stats: null, error: null, params: null,
  ...over,
})

const num = (value: unknown, fallback = 0): number => (typeof value === 'number' && Number.isFinite(value) ? value : fallback)

interface Core {
  pictureModel: Ref<string>
  withStart<T extends { run_id?: unknown }>(kind: RunKind, start: () => Promise<T>, onReply: (runId: string) => void): Promise<T>
  reloadModels(): Promise<void>
}

export function createPictureSlice(core: Core) {
  const pictureSettings = ref<PictureSettings>({
    prompt: '', negative: '', sizeId: DEFAULT_PRESET, steps: null, guidance: null, seed: randomSeed(), showForming: true,
  })
  const pictureRun = ref<PictureRun>(emptyPictureRun())
  const sending = ref(false)
  const gallery = ref<GalleryItem[]>([])
  const acceptingLicense = ref(false)
  const licenseError = ref<LabError | null>(null)
  // A start that fails is shown as the run's own error.
  const sender = useLabAction({ busy: sending })
  const licenseAcceptance = useLabAction({ busy: acceptingLicense, error: licenseError })

  const pictureBusy = computed(() => {
    if (sending.value) return true
    const { runId, phase } = pictureRun.value
    // A run the service never named is not running.
    return runId !== null && phase !== null && !runEndPhases.includes(phase)
  })

  function buildRequest(): JsonObject {
    const s = pictureSettings.value
    const preset = presetOf(s.sizeId)
    const request: JsonObject = { prompt: s.prompt.trim(), width: preset.width, height: preset.height, seed: Math.trunc(s.seed) }
    if (s.negative.trim()) request.negative_prompt = s.negative.trim()
    if (s.steps !== null && Number.isFinite(s.steps)) request.steps = Math.round(s.steps)
    if (s.guidance !== null && Number.isFinite(s.guidance)) request.guidance = s.guidance
    if (core.pictureModel.value) request.model = core.pictureModel.value
    if (s.showForming) request.preview = { every: 1, max_side: 384 }
    return request
  }

  async function drawPicture(): Promise<boolean> {
    if (pictureBusy.value) return false
    if (!pictureSettings.value.prompt.trim()) {
      pictureRun.value = emptyPictureRun({ error: localLabError('Describe the picture first.') })
      return false
    }
    const params = buildRequest()
    pictureRun.value = emptyPictureRun({ phase: 'queued', params })
    let started = false
    const sent = await sender.run(() =>
      core.withStart('image', () => studioImage(params) as Promise<{ run_id?: unknown }>, (runId) => {
        pictureRun.value = { ...pictureRun.value, runId }
        started = true
      }),
    )
    if (!sent) pictureRun.value = { ...pictureRun.value, phase: 'failed', error: sender.error.value }
    return sent && started
  }

  async function stopPicture(): Promise<void> {
    const { runId } = pictureRun.value
    if (!runId || !pictureBusy.value) return
    try {
      await studioCancel(runId)
    } catch (failure) {
      pictureRun.value = { ...pictureRun.value, error: labErrorOf(failure) }
    }
  }

  function reuseFromGallery(item: GalleryItem): void {
    Object.assign(pictureSettings.value, {
      prompt: item.prompt,
      negative: item.negative,
      seed: item.seed,
      steps: item.steps || null,
      guidance: item.guidance > 0 ? item.guidance : null,
    })
  }

  function rollSeed(): void {
    pictureSettings.value.seed = randomSeed()
  }

  async function acceptPictureLicense(name: string, license: string): Promise<void> {
    await licenseAcceptance.run(async () => {
      await picturesAcceptLicense(name, license)
      await core.reloadModels()
    })
  }

  function onPictureEvent(event: StudioEvent): void {
    const run = pictureRun.value
    if (event.run_id !== run.runId) return
    switch (event.event) {
      case 'studio.run':
        pictureRun.value = { ...run, phase: text(event.phase) || run.phase }
        return
      case 'studio.image.progress': {
        const stage = text(event.stage) || null
        pictureRun.value = {
          ...run,
          stage,
          step: stage === 'denoising' ? num(event.step, run.step) : run.step,
          steps: num(event.steps) || run.steps,
          elapsedMs: num(event.elapsed_ms, run.elapsedMs),
        }
        return
      }
      case 'studio.image.preview': {
        const { event: _name, run_id: _id, ...fields } = event
        const chart = run.chart
        pictureRun.value = {
          ...run,
          chart: {
            step: [...chart.step, num(event.step, NaN)],
            stepMs: [...chart.stepMs, num(event.step_ms, NaN)],
            velocity: [...chart.velocity, num(event.velocity_rms, NaN)],
            change: [...chart.change, num(event.change_rms, NaN)],
          },
          preview: { ...fields, url: pngDataUrl(text(event.png_base64)) },
          step: Math.max(run.step, num(event.step)),
          steps: num(event.steps) || run.steps,
        }
        return
      }
      case 'studio.done': {
        if (event.kind !== 'image') return
        const result = (event.result ?? {}) as JsonObject
        const stats = (event.stats ?? null) as JsonObject | null
        const steps = num(result.steps) || run.steps
        const url = pngDataUrl(text(result.png_base64))
        pictureRun.value = { ...run, phase: 'done', stage: null, step: steps, steps, result: { ...result, url }, stats }
        const timings = (stats?.timings ?? {}) as JsonObject
        const item: GalleryItem = {
          key: run.runId!,
          url,
          prompt: text(run.params?.prompt),
          negative: text(run.params?.negative_prompt),
          seed: num(result.seed),
          width: num(result.width),
          height: num(result.height),
          steps: num(result.steps),
          guidance: num(result.guidance),
          model: text(result.model),
          totalMs: num(stats?.total_ms, num(timings.total_ms)),
          at: Date.now(),
        }
        gallery.value = [item, ...gallery.value].slice(0, GALLERY_SIZE)
        return
      }
      case 'studio.failed': {
        const cancelled = event.code === 'cancelled'
        pictureRun.value = {
          ...run,
          phase: cancelled ? 'cancelled' : 'failed',
          error: cancelled ? null : mapLabError(text(event.code), text(event.message)),
        }
      }
    }
  }

  return {
    onPictureEvent,
    exposed: {
      pictureSettings, pictureRun, pictureBusy, gallery, acceptingLicense, licenseError,
      drawPicture, stopPicture, reuseFromGallery, rollSeed, acceptPictureLicense,
    },
  }
}
