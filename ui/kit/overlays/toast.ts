import { computed, shallowRef } from 'vue'

export type YToastTone = 'neutral' | 'ok' | 'active' | 'warn' | 'alert'

export interface YToastAction {
  label: string
  onClick: () => void
}

export interface YToastOptions {
  title: string
  description?: string
  tone?: YToastTone
  /** Milliseconds before the toast closes itself. */
  duration?: number
  action?: YToastAction
}

export interface YToastEntry {
  id: string
  title: string
  description?: string
  tone: YToastTone
  duration: number
  action?: YToastAction
}

/** How many toasts show at once; the rest wait their turn. */
export const TOAST_MAX_VISIBLE = 4

// One queue per page, shared by every caller and the toaster.
const queue = shallowRef<readonly YToastEntry[]>([])
let lastId = 0

function toast(options: YToastOptions): string {
  lastId += 1
  const id = `y-toast-${lastId}`
  queue.value = [
    ...queue.value,
    {
      id,
      title: options.title,
      description: options.description,
      tone: options.tone ?? 'neutral',
      duration: options.duration ?? 5000,
      action: options.action,
    },
  ]
  return id
}

function dismiss(id: string): void {
  if (!queue.value.some((entry) => entry.id === id)) return
  queue.value = queue.value.filter((entry) => entry.id !== id)
}

/** The page's toast queue: `toast` adds an entry and returns its id, `dismiss` removes one. */
export function useToast() {
  return { toast, dismiss }
}

/** The queue itself, for the toaster. */
export function toastQueue() {
  return computed(() => queue.value)
}
