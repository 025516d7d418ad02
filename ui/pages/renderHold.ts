// While its window is hidden (closed to the tray, most of the day) a page
// still hears every event and its stores follow them, loads included; but
// nothing it would draw can be seen. So its components' redraws wait, and each
// component that something changed for draws once when the window shows
// again, before its first frame.
import type { App, ComponentPublicInstance, ReactiveEffect } from 'vue'

export function holdRendersWhileHidden(app: App, doc: Document = document): void {
  const live = new Set<ReactiveEffect>()
  let hidden = doc.visibilityState === 'hidden'
  const renderOf = (component: ComponentPublicInstance): ReactiveEffect | undefined => component.$.effect

  app.mixin({
    mounted(this: ComponentPublicInstance) {
      const render = renderOf(this)
      if (!render) return
      live.add(render)
      if (hidden) render.pause()
    },
    unmounted(this: ComponentPublicInstance) {
      const render = renderOf(this)
      if (!render) return
      live.delete(render)
      // A stopped render that waited does nothing when let go, and is no longer held.
      render.resume()
    },
  })

  doc.addEventListener('visibilitychange', () => {
    const nowHidden = doc.visibilityState === 'hidden'
    if (nowHidden === hidden) return
    hidden = nowHidden
    for (const render of live) {
      if (nowHidden) render.pause()
      else render.resume()
    }
  })
}
