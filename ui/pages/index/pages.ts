// The stage's page for each page id, made from the manifest: the feature's view
// as its own chunk, loaded when the page is first shown.
import { defineAsyncComponent, type Component } from 'vue'
import { afterPaint } from '@/kit/shared/afterPaint'
import { pageRow } from '@/views/manifest'

const made = new Map<string, Component>()
let windowDrawn = false

/** The page for a page id; none for any other value. */
export function pageFor(id: unknown): Component | null {
  const row = pageRow(id)
  if (!row) return null
  let page = made.get(row.id)
  if (!page) {
    const load = row.view
    page = defineAsyncComponent(async () => {
      const view = (await load()).default
      // The first page comes with the window. A later one's chunk runs in one
      // task and the page is built in another, after a frame: in one task,
      // a first visit held the window for both.
      if (windowDrawn) await new Promise<void>((resolve) => afterPaint(resolve))
      windowDrawn = true
      return view
    })
    made.set(row.id, page)
  }
  return page
}
