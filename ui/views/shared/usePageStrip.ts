import { readonly, ref } from 'vue'

// One line for the whole main window, outside any store, for the life of the page.
const strip = ref('')
const stripView = readonly(strip)
// Who wrote the line last. The page arriving writes its line before the page
// leaving is unmounted, so a plain clear would wipe the newcomer's line.
let holder: object | null = null

/**
 * The status strip's page line: pages write it, the strip reads it. Each
 * caller's `clearStrip` empties the line only while it is that caller's own; a
 * caller that never wrote one clears whatever is there.
 */
export function usePageStrip() {
  const self = {}
  let wrote = false
  return {
    strip: stripView,
    setStrip(text: string): void {
      holder = self
      wrote = true
      strip.value = text
    },
    clearStrip(): void {
      if (wrote && holder !== self) return
      holder = null
      strip.value = ''
    },
  }
}
