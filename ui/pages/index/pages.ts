// The stage's page for each page id, made from the manifest: the feature's view
// as its own chunk, loaded when the page is first shown.
import { defineAsyncComponent, type Component } from 'vue'
import { pageRow } from '@/views/manifest'

const made = new Map<string, Component>()

/** The page for a page id; none for any other value. */
export function pageFor(id: unknown): Component | null {
  const row = pageRow(id)
  if (!row) return null
  let page = made.get(row.id)
  if (!page) {
    const load = row.view
    page = defineAsyncComponent(() => load().then((module) => module.default))
    made.set(row.id, page)
  }
  return page
}
