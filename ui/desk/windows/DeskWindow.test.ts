import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { h } from 'vue'
import { deskWindow } from '../session/testing'
import type { DeskWindowRecord } from '../session/types'
import DeskWindow from './DeskWindow.vue'
import { DESK_WINDOW_Z_MAX } from './stacking'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

function frame(win: Partial<DeskWindowRecord> = {}, props: Record<string, unknown> = {}) {
  wrapper = mount(DeskWindow, {
    props: { win: deskWindow({ id: 3, kind: 'tty', x: 40, y: 50, w: 640, h: 400, z: 4, ...win }), ...props },
    slots: { default: () => h('div', { class: 'inside' }, 'content') },
    attachTo: document.body,
  })
  return wrapper
}

const root = () => wrapper!.element as HTMLElement
const bar = () => root().querySelector<HTMLElement>('.desk-window__bar')!
const buttonLabels = () => [...root().querySelectorAll('.desk-window__buttons button')].map((b) => b.getAttribute('aria-label'))
const button = (label: string) => root().querySelector<HTMLElement>(`button[aria-label="${label}"]`)!

function pointer(target: Element, type: string, x: number, y: number, init: PointerEventInit = {}) {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 1, button: 0, ...init }))
}

describe('DeskWindow frame', () => {
  it.each([
    [{ kind: 'tty' as const, title: '' }, undefined, 'Terminal'],
    [{ kind: 'fb' as const, title: '' }, undefined, 'Untitled'],
    [{ kind: 'ui' as const, title: 'Files' }, undefined, 'Files'],
    [{ kind: 'ui' as const, title: 'Files' }, 'Files on lab', 'Files on lab'],
  ])('%j named %j is titled %j', (win, name, title) => {
    frame(win, { name })
    expect(root().querySelector('.desk-window__title')!.textContent).toBe(title)
    expect(root().getAttribute('aria-label')).toBe(title)
    expect(root().getAttribute('role')).toBe('dialog')
  })

  it('places a normal window by its rectangle and a filling one only by its stacking', async () => {
    frame({ z: 7 })
    expect(root().style.transform).toBe('translate(40px, 50px)')
    expect([root().style.width, root().style.height, root().style.zIndex]).toEqual(['640px', '400px', '7'])
    expect(root().dataset).toMatchObject({ kind: 'tty', state: 'normal', windowId: '3' })

    await wrapper!.setProps({ win: deskWindow({ id: 3, kind: 'tty', state: 'full', z: 5_000_000 }) })
    expect(root().style.transform).toBe('')
    expect(root().style.width).toBe('')
    // Raised a million times, a window still stacks above the ones below it.
    expect(root().style.zIndex).toBe('5000000')
    await wrapper!.setProps({ win: deskWindow({ id: 3, kind: 'tty', state: 'full', z: 4_294_967_295 }) })
    expect(root().style.zIndex).toBe(String(DESK_WINDOW_Z_MAX))
  })

  it('sizes a normal picture window by its content, with the title bar outside', () => {
    frame({ kind: 'fb', w: 320, h: 240 })
    expect(root().style.width).toBe('320px')
    expect(root().style.height).toBe('')
    expect(root().querySelector<HTMLElement>('.desk-window__body')!.style.height).toBe('240px')
  })

  it('caps an app interface at the app maximum when it fills the desk', () => {
    frame({ kind: 'ui', state: 'max' }, { limits: { fit: 'scale', max: [800, 600] } })
    const content = root().querySelector<HTMLElement>('.desk-window__content')!
    expect(content.hasAttribute('data-capped')).toBe(true)
    expect([content.style.maxWidth, content.style.maxHeight]).toEqual(['800px', '600px'])
  })

  it('asks for the focus on a press anywhere unless it has it', async () => {
    frame()
    pointer(root().querySelector('.inside')!, 'pointerdown', 1, 1)
    expect(wrapper!.emitted('focus')).toHaveLength(1)
    await wrapper!.setProps({ focused: true })
    pointer(root().querySelector('.inside')!, 'pointerdown', 1, 1)
    expect(wrapper!.emitted('focus')).toHaveLength(1)
  })
})

describe('DeskWindow moving and sizing', () => {
  it('drags a draft with the title bar and moves to it on release', async () => {
    frame()
    pointer(bar(), 'pointerdown', 100, 100)
    pointer(bar(), 'pointermove', 130, 90)
    await flushPromises()
    expect(root().style.transform).toBe('translate(70px, 40px)')
    expect(root().hasAttribute('data-moving')).toBe(true)
    expect(wrapper!.emitted('move')).toBeUndefined()
    pointer(bar(), 'pointerup', 130, 90)
    await flushPromises()
    expect(wrapper!.emitted('move')).toEqual([[{ x: 70, y: 40, w: 640, h: 400 }]])
    // Back on the record until the session moves it.
    expect(root().style.transform).toBe('translate(40px, 50px)')
  })

  it.each([
    ['a press without travel', {}, {}, false],
    ['read-only', { readonly: true }, {}, true],
    ['maximised', {}, { state: 'max' as const }, true],
    ['the right button', {}, {}, true, { button: 2 }],
  ])('does not move for %s', async (_case, props, win, blocked, init: PointerEventInit = {}) => {
    frame(win, props)
    pointer(bar(), 'pointerdown', 100, 100, init)
    if (blocked) pointer(bar(), 'pointermove', 160, 160, init)
    pointer(bar(), 'pointerup', blocked ? 160 : 100, blocked ? 160 : 100, init)
    await flushPromises()
    expect(wrapper!.emitted('move')).toBeUndefined()
  })

  it('does not drag from a window button', async () => {
    frame()
    pointer(button('Minimize'), 'pointerdown', 100, 100)
    pointer(bar(), 'pointermove', 160, 160)
    pointer(bar(), 'pointerup', 160, 160)
    expect(wrapper!.emitted('move')).toBeUndefined()
  })

  it('sizes with the grip, holding the resize while dragging and fitting the app limits', async () => {
    frame({ kind: 'ui', w: 402, h: 234 }, { limits: { fit: 'scale', aspect: [2, 1] } })
    const grip = root().querySelector('.desk-window__grip')!
    pointer(grip, 'pointerdown', 500, 500)
    expect(wrapper!.emitted('resizing')).toEqual([[true]])
    pointer(grip, 'pointermove', 700, 900)
    await flushPromises()
    // Content 600 wide keeps the app's 2:1, with the frame added back.
    expect([root().style.width, root().style.height]).toEqual(['602px', '334px'])
    pointer(grip, 'pointerup', 700, 900)
    expect(wrapper!.emitted('move')).toEqual([[{ x: 40, y: 50, w: 602, h: 334 }]])
    expect(wrapper!.emitted('resizing')).toEqual([[true], [false]])
  })

  it('keeps a window without limits at least 160 × 120, and lets go of the resize when unmounted mid-drag', async () => {
    const resizing = vi.fn()
    frame({}, { onResizing: resizing })
    const grip = root().querySelector('.desk-window__grip')!
    pointer(grip, 'pointerdown', 500, 500)
    pointer(grip, 'pointermove', -500, -500)
    await flushPromises()
    expect([root().style.width, root().style.height]).toEqual(['160px', '120px'])
    wrapper!.unmount()
    wrapper = undefined
    expect(resizing.mock.calls).toEqual([[true], [false]])
  })
})

describe('DeskWindow buttons', () => {
  it.each([
    ['normal', 3, ['Minimize', 'Maximize', 'Full screen', 'Close']],
    ['max', 3, ['Minimize', 'Restore', 'Full screen', 'Close']],
    ['full', 3, ['Minimize', 'Maximize', 'Leave full screen', 'Close']],
    ['normal', 0, ['Minimize', 'Maximize', 'Full screen']],
  ] as const)('in state %s, window %i shows %j', (state, id, labels) => {
    frame({ state, id })
    expect(buttonLabels()).toEqual(labels)
  })

  it('turns buttons and double clicks into window states and a close', async () => {
    frame()
    button('Maximize').click()
    button('Full screen').click()
    button('Minimize').click()
    button('Close').click()
    bar().dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
    await wrapper!.setProps({ win: deskWindow({ id: 3, kind: 'tty', state: 'max' }) })
    button('Restore').click()
    bar().dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
    expect(wrapper!.emitted('state')).toEqual([['max'], ['full'], ['min'], ['max'], ['normal'], ['normal']])
    expect(wrapper!.emitted('close')).toHaveLength(1)
  })

  it('shows no buttons, grip or double click to a read-only watcher', () => {
    frame({}, { readonly: true, menu: { copy: true, paste: true, keys: true } })
    expect(root().querySelectorAll('button')).toHaveLength(0)
    expect(root().querySelector('.desk-window__grip')).toBeNull()
    bar().dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
    expect(wrapper!.emitted('state')).toBeUndefined()
  })
})

describe('DeskWindow close question', () => {
  it('shows that the app is closing, dims the content, and offers to close anyway', async () => {
    frame({ kind: 'ui', title: 'Editor', closeAsk: 'asking' })
    expect(bar().textContent).toContain('Closing…')
    expect(root().dataset.closeAsk).toBe('asking')
    expect(root().querySelector('.desk-window__body')!.getAttribute('aria-busy')).toBe('true')
    const anyway = [...root().querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Close anyway')!
    expect(anyway.dataset).toMatchObject({ tone: 'danger', variant: 'ghost', size: 'sm' })
    anyway.click()
    expect(wrapper!.emitted('closeAnyway')).toHaveLength(1)
  })

  it('tells a screen reader when the app stayed open to ask something', () => {
    frame({ kind: 'ui', title: 'Editor', closeAsk: 'stayed' })
    expect(root().querySelector('.y-sr-only')!.textContent).toBe('Editor is asking you something before it closes.')
    expect(bar().textContent).not.toContain('Closing…')
    expect(root().querySelector('.desk-window__body')!.hasAttribute('aria-busy')).toBe(false)
    expect([...root().querySelectorAll('button')].some((b) => b.textContent?.trim() === 'Close anyway')).toBe(true)
  })

  it('hides a closing window from pointer and keyboard', () => {
    frame({ closing: true })
    expect(root().hasAttribute('data-closing')).toBe(true)
    expect(root().hasAttribute('inert')).toBe(true)
  })
})

describe('DeskWindow menu', () => {
  const key = (target: Element, name: string) =>
    target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }))
  const row = (label: string) => [...document.querySelectorAll<HTMLElement>('.y-menu-item')].find((r) => r.textContent?.includes(label))!

  async function openMenu() {
    key(button('Window menu'), 'Enter')
    await flushPromises()
  }

  it('offers the entries the content allows', async () => {
    frame({}, { menu: { copy: false, paste: false, keys: false } })
    expect(buttonLabels()).not.toContain('Window menu')
    await wrapper!.setProps({ menu: { copy: true, paste: false, keys: true } })
    await openMenu()
    expect([...document.querySelectorAll('[role="menu"] > .y-menu-item')].map((r) => r.textContent?.replace('▸', '').trim())).toEqual([
      'Copy',
      'Send keys',
    ])
    expect(document.querySelectorAll('.y-menu-separator')).toHaveLength(1)
  })

  it('sends a key from the submenu, and hands the focus back to the content', async () => {
    frame({}, { menu: { copy: true, paste: true, keys: true } })
    await openMenu()
    const keys = row('Send keys')
    keys.focus()
    key(keys, 'ArrowRight')
    await flushPromises()
    row('Ctrl-W').click()
    await flushPromises()
    expect(wrapper!.emitted('act')).toEqual([['key:ctrl+w']])
    // The closing menu focuses its trigger; the content takes the focus over.
    expect(document.activeElement).toBe(button('Window menu'))
    expect(wrapper!.emitted('refocus')).toHaveLength(1)
    // A later visit to the trigger is the user's own.
    button('Window menu').dispatchEvent(new FocusEvent('focusin', { bubbles: true }))
    expect(wrapper!.emitted('refocus')).toHaveLength(1)
  })
})

describe('DeskWindow content size', () => {
  let observed: Array<{ callback: ResizeObserverCallback; element: Element | null }>
  beforeEach(() => {
    observed = []
    vi.stubGlobal(
      'ResizeObserver',
      class {
        entry: { callback: ResizeObserverCallback; element: Element | null }
        constructor(callback: ResizeObserverCallback) {
          this.entry = { callback, element: null }
          observed.push(this.entry)
        }
        observe(element: Element) {
          this.entry.element = element
        }
        disconnect() {
          this.entry.element = null
        }
      },
    )
  })
  const resizeTo = (width: number, height: number) => {
    for (const { callback, element } of observed) {
      if (element) callback([{ contentRect: { width, height } } as ResizeObserverEntry], {} as ResizeObserver)
    }
  }

  it('reports a picture or interface window its content size, rounded, once per change', () => {
    frame({ kind: 'fb' })
    resizeTo(319.6, 240.2)
    resizeTo(320.1, 240)
    resizeTo(400, 300)
    expect(wrapper!.emitted('size')).toEqual([[{ w: 320, h: 240 }], [{ w: 400, h: 300 }]])
  })

  it('leaves sizing terminals to the terminal', () => {
    frame({ kind: 'tty' })
    resizeTo(400, 300)
    expect(wrapper!.emitted('size')).toBeUndefined()
  })
})
