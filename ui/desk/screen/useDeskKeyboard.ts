// The desk's keyboard: F6 between the dock and the windows, Ctrl+Alt+arrows
// between windows, the keyboard following the machine's focus, and the input
// that tells the session the user is there.
import { watch, type ComputedRef, type Ref } from 'vue'
import type { DeskSession, DeskWindowRecord } from '../session/types'
import { ATTENTION_EVERY_MS, FOCUS_AFTER_INPUT_MS, neighbourWindow } from './screenRules'

const ARROWS: Record<string, 1 | -1> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }

export interface DeskKeyboardOptions {
  session: DeskSession
  windows: ComputedRef<DeskWindowRecord[]>
  root: Ref<HTMLElement | null>
  dock: Ref<{ focus(): void; $el?: Element } | null>
  frameElement: (id: number) => Element | null
  focusContent: (id: number) => void
}

export function useDeskKeyboard({ session, windows, root, dock, frameElement, focusContent }: DeskKeyboardOptions) {
  const state = session.state
  let lastInput = Number.NEGATIVE_INFINITY
  let lastAttention = Number.NEGATIVE_INFINITY

  function onInput() {
    const now = Date.now()
    lastInput = now
    if (now - lastAttention < ATTENTION_EVERY_MS) return
    lastAttention = now
    session.attention('input')
  }

  /** Focus changes the page makes itself are not the machine's business. */
  function requestFocus(id: number) {
    if (Date.now() - lastInput > FOCUS_AFTER_INPUT_MS) return
    const win = state.windows[id]
    if (!win || (state.focus === id && win.state !== 'min')) return
    session.focus(id)
  }

  function windowHolding(element: Element | null): number | null {
    if (!element) return null
    for (const win of windows.value) if (frameElement(win.id)?.contains(element)) return win.id
    return null
  }

  function onKeydown(event: KeyboardEvent) {
    onInput()
    if (!state.on) return
    const plain = !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey
    if (event.key === 'F6' && plain) {
      const active = document.activeElement
      const dockElement = dock.value?.$el as Element | undefined
      if (dockElement?.contains(active)) {
        const target = state.focus ?? neighbourWindow(windows.value, null, -1)
        if (target !== null) focusContent(target)
      } else {
        dock.value?.focus()
      }
    } else if (event.ctrlKey && event.altKey && !event.shiftKey && !event.metaKey && event.key in ARROWS) {
      const current = windowHolding(document.activeElement) ?? state.focus
      const next = neighbourWindow(windows.value, current, ARROWS[event.key])
      if (next === null) return
      session.focus(next)
      focusContent(next)
    } else {
      return
    }
    event.preventDefault()
    event.stopPropagation()
  }

  // The machine moved the focus: follow it with the keyboard when the keyboard is on the desk.
  function followFocus(id: number | null) {
    if (id === null) return
    const active = document.activeElement
    if (!root.value?.contains(active) || frameElement(id)?.contains(active)) return
    focusContent(id)
  }
  watch(() => state.focus, followFocus, { flush: 'post' })

  return { onInput, requestFocus, onKeydown, followFocus }
}
