// The stage's page for each page id, made from the manifest: a built feature's
// view as its own chunk, loaded when the page is first shown; otherwise a
// `PendingPage` with the page's head.
import { defineAsyncComponent, defineComponent, h, type Component } from 'vue'
import { pageRow, type PageRow } from '@/views/manifest'
import PendingPage from './PendingPage.vue'

const made = new Map<string, Component>()

function pending(row: PageRow): Component {
  return defineComponent({
    name: `Pending-${row.id}`,
    setup: () => () =>
      h(PendingPage, { ...row.head, needsService: row.needsService, writesStrip: row.writesStrip }),
  })
}

/** The page for a page id; none for any other value. */
export function pageFor(id: unknown): Component | null {
  const row = pageRow(id)
  if (!row) return null
  let page = made.get(row.id)
  if (!page) {
    const load = row.view
    page = load ? defineAsyncComponent(() => load().then((module) => module.default)) : pending(row)
    made.set(row.id, page)
  }
  return page
}
