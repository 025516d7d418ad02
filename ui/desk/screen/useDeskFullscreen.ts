// The browser's full screen for the desk element, with the keyboard locked to it
// where the browser allows, so keys such as Escape reach the machine.
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

type KeyboardLock = { lock?: () => Promise<void>; unlock?: () => void }
const keyboardLock = () => (navigator as Navigator & { keyboard?: KeyboardLock }).keyboard

/** `onLeft` runs when the browser leaves full screen, by whatever means. */
export function useDeskFullscreen(root: Ref<HTMLElement | null>, onLeft: () => void) {
  const fullscreen = ref(false)

  /** Asks the browser to show the desk full screen; false when it would not. */
  async function enter(): Promise<boolean> {
    const element = root.value
    if (!element) return false
    if (document.fullscreenElement === element) return true
    if (typeof element.requestFullscreen !== 'function') return false
    try {
      await element.requestFullscreen({ navigationUI: 'hide' })
    } catch {
      return false
    }
    fullscreen.value = document.fullscreenElement === element
    keyboardLock()?.lock?.().catch(() => {})
    return fullscreen.value
  }

  async function exit(): Promise<void> {
    keyboardLock()?.unlock?.()
    if (!root.value || document.fullscreenElement !== root.value) return
    await document.exitFullscreen?.().catch(() => {})
  }

  function onChange() {
    const was = fullscreen.value
    fullscreen.value = !!root.value && document.fullscreenElement === root.value
    if (fullscreen.value || !was) return
    keyboardLock()?.unlock?.()
    onLeft()
  }

  onMounted(() => document.addEventListener('fullscreenchange', onChange))
  onBeforeUnmount(() => {
    document.removeEventListener('fullscreenchange', onChange)
    void exit()
  })

  return { fullscreen, enter, exit }
}
