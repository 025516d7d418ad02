import { onScopeDispose, ref, watch, type Ref } from 'vue'

interface VirtualKeyboard extends EventTarget {
  overlaysContent: boolean
  readonly boundingRect: DOMRect
}

function virtualKeyboard(): VirtualKeyboard | undefined {
  return (navigator as Navigator & { virtualKeyboard?: VirtualKeyboard }).virtualKeyboard
}

/**
 * How far the on-screen keyboard covers the bottom of the window, in pixels,
 * while `active` holds. Where the virtual-keyboard interface exists it is
 * asked to overlay the page (its old setting comes back afterwards) and
 * reports the keyboard's height; elsewhere the visual viewport's shrinking
 * gives it. 0 while inactive.
 */
export function useKeyboardInset(active: Ref<boolean>): Ref<number> {
  const inset = ref(0)
  let stop: (() => void) | undefined

  function start(): () => void {
    const keyboard = virtualKeyboard()
    if (keyboard) {
      const saved = keyboard.overlaysContent
      keyboard.overlaysContent = true
      const measure = () => {
        inset.value = keyboard.boundingRect.height
      }
      measure()
      keyboard.addEventListener('geometrychange', measure)
      return () => {
        keyboard.removeEventListener('geometrychange', measure)
        keyboard.overlaysContent = saved
      }
    }
    const viewport = window.visualViewport
    if (!viewport) return () => {}
    const measure = () => {
      inset.value = Math.max(0, window.innerHeight - viewport.height - viewport.offsetTop)
    }
    measure()
    viewport.addEventListener('resize', measure)
    viewport.addEventListener('scroll', measure)
    return () => {
      viewport.removeEventListener('resize', measure)
      viewport.removeEventListener('scroll', measure)
    }
  }

  function end() {
    stop?.()
    stop = undefined
    inset.value = 0
  }

  watch(
    active,
    (on) => {
      end()
      if (on) stop = start()
    },
    { immediate: true },
  )
  onScopeDispose(end)
  return inset
}
