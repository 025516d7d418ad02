import { describe, expect, it } from 'vitest'
import { createApp, defineComponent, h, nextTick, ref, watch } from 'vue'
import { holdRendersWhileHidden } from './renderHold'

/** A document whose visibility the test sets. */
class Window extends EventTarget {
  visibilityState: DocumentVisibilityState = 'visible'
  set(state: DocumentVisibilityState) {
    this.visibilityState = state
    this.dispatchEvent(new Event('visibilitychange'))
  }
}

function page(hiddenAtStart = false) {
  const doc = new Window()
  if (hiddenAtStart) doc.visibilityState = 'hidden'
  const figure = ref(1)
  const shown = ref(true)
  const renders = { figure: 0, child: 0 }
  const watched: number[] = []
  const Child = defineComponent(() => () => {
    renders.child++
    return h('i', { class: 'child' }, `child ${figure.value}`)
  })
  const Root = defineComponent(() => {
    // What a page's logic does with a change goes on while hidden.
    watch(figure, (value) => watched.push(value))
    return () => {
      renders.figure++
      return h('div', [h('b', String(figure.value)), shown.value ? h(Child) : null])
    }
  })
  const app = createApp(Root)
  holdRendersWhileHidden(app, doc as unknown as Document)
  const host = document.createElement('div')
  app.mount(host)
  return { doc, figure, shown, renders, watched, host, app }
}

describe('holdRendersWhileHidden', () => {
  it('redraws as usual while shown', async () => {
    const { figure, renders, host } = page()
    figure.value = 2
    await nextTick()
    expect(host.querySelector('b')!.textContent).toBe('2')
    expect(renders).toEqual({ figure: 2, child: 2 })
  })

  it('draws nothing while hidden, then once, the latest, when shown again; what watches the data still hears each change', async () => {
    const { doc, figure, renders, watched, host } = page()
    doc.set('hidden')
    for (const value of [2, 3, 4]) {
      figure.value = value
      await nextTick()
    }
    expect(host.querySelector('b')!.textContent).toBe('1')
    expect(renders).toEqual({ figure: 1, child: 1 })
    expect(watched).toEqual([2, 3, 4])

    doc.set('visible')
    await nextTick()
    expect(host.querySelector('b')!.textContent).toBe('4')
    expect(host.querySelector('.child')!.textContent).toBe('child 4')
    expect(renders).toEqual({ figure: 2, child: 2 })
  })

  it('holds a page that starts hidden, and a component mounted while hidden', async () => {
    const { doc, figure, shown, renders, host } = page(true)
    shown.value = false
    await nextTick()
    // The root's redraw that would have removed the child waits too.
    expect(host.querySelector('.child')).not.toBeNull()
    doc.set('visible')
    await nextTick()
    expect(host.querySelector('.child')).toBeNull()

    doc.set('hidden')
    shown.value = true
    doc.set('visible')
    await nextTick()
    expect(host.querySelector('.child')!.textContent).toBe('child 1')
    doc.set('hidden')
    figure.value = 5
    await nextTick()
    expect(host.querySelector('.child')!.textContent).toBe('child 1')
    doc.set('visible')
    await nextTick()
    expect(host.querySelector('.child')!.textContent).toBe('child 5')
    // Its first mount, its second, and once for the change made while hidden.
    expect(renders.child).toBe(3)
  })

  it('lets go of a component unmounted while its redraw waits', async () => {
    const { doc, figure, app, host } = page()
    doc.set('hidden')
    figure.value = 2
    await nextTick()
    app.unmount()
    doc.set('visible')
    await nextTick()
    expect(host.innerHTML).toBe('')
  })
})
