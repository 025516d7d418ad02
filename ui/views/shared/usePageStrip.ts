import { readonly, ref } from 'vue'

// One line for the whole main window, outside any store, for the life of the page.
const strip = ref('')
const stripView = readonly(strip)

function setStrip(text: string): void {
  strip.value = text
}

function clearStrip(): void {
  strip.value = ''
}

/** The status strip's page line: pages write it, the strip reads it. */
export function usePageStrip() {
  return { strip: stripView, setStrip, clearStrip }
}
