import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { defineAsyncComponent, nextTick, type Component } from 'vue'
import { deskWindow, fakeDeskSession, type FakeDeskSession } from '../session/testing'
import type { DeskState, DeskWindowRecord } from '../session/types'
import DeskWindow from '../windows/DeskWindow.vue'
import DeskScreen from './DeskScreen.vue'
import { CLIPBOARD_UNREADABLE, DEBUG_KEY, FULLSCREEN_UNAVAILABLE, SCREEN_READER_KEY } from './screenRules'
import { CONTENT_STUBS, FocusableContent, testTransport, withSession } from './testing'

let wrapper: VueWrapper | null = null

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  vi.useRealTimers()
})

/** A stand-in session whose focus call moves the focus the way the real one does. */
function sessionWith(windows: DeskWindowRecord[], state: Partial<DeskState> = {}): FakeDeskSession {
  const session: FakeDeskSession = fakeDeskSession(
    { windows: Object.fromEntries(windows.map((win) => [win.id, win])), ...state },
    {
      focus(id: number) {
        session.calls.push(['focus', id])
        session.state.focus = id
      },
    },
  )
  return session
}

function mountScreen(session: FakeDeskSession, props: Record<string, unknown> = {}, stubs: Record<string, Component> = CONTENT_STUBS) {
  const { created, provide } = withSession(session)
  wrapper = mount(DeskScreen, {
    props: { transport: testTransport(), clipboard: null, ...props },
    global: { provide, stubs },
    attachTo: document.body,
  })
  return { wrapper, created }
}

const terminals = (...ids: number[]) => ids.map((id, at) => deskWindow({ id, kind: 'tty', title: `T${id}`, opened: at + 1 }))
const content = (id: number) => document.querySelector<HTMLTextAreaElement>(`[data-content="${id}"]`)!
const press = (target: Element, key: string, mods: Partial<KeyboardEventInit> = {}) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods }))
const dockBar = () => document.querySelector('[role="toolbar"][aria-label="Desktop"]')!

describe('keyboard moves between windows', () => {
  it('F6 moves from inside a window to the dock and back to the focused window', async () => {
    const session = sessionWith(terminals(1, 2), { focus: 2 })
    mountScreen(session)
    content(2).focus()
    press(content(2), 'F6')
    expect(dockBar().contains(document.activeElement)).toBe(true)
    press(document.activeElement!, 'F6')
    expect(document.activeElement).toBe(content(2))
  })

  it('Control-Alt-Right cycles the shown windows in opening order, wrapping around', async () => {
    // Ids out of order: opening order decides; a minimised window is passed over.
    const windows = [
      deskWindow({ id: 7, kind: 'tty', opened: 1 }),
      deskWindow({ id: 3, kind: 'fb', opened: 2 }),
      deskWindow({ id: 5, kind: 'tty', opened: 3, state: 'min' }),
      deskWindow({ id: 4, kind: 'ui', opened: 4 }),
    ]
    const session = sessionWith(windows, { focus: 7 })
    mountScreen(session)
    content(7).focus()
    for (let i = 0; i < 3; i++) press(document.activeElement!, 'ArrowRight', { ctrlKey: true, altKey: true })
    expect(session.callsOf('focus')).toEqual([[3], [4], [7]])
    expect(document.activeElement).toBe(content(7))
    press(document.activeElement!, 'ArrowLeft', { ctrlKey: true, altKey: true })
    expect(session.callsOf('focus').at(-1)).toEqual([4])
  })
})

describe('focus and attention', () => {
  it('passes a window focus request to the session only within a second of user input', async () => {
    const session = sessionWith(terminals(1, 2), { focus: 1 })
    const { wrapper } = mountScreen(session)
    const second = wrapper.findAllComponents(DeskWindow)[1]
    second.vm.$emit('focus')
    expect(session.callsOf('focus')).toEqual([])

    wrapper.get('.desk-screen').trigger('pointerdown')
    second.vm.$emit('focus')
    expect(session.callsOf('focus')).toEqual([[2]])

    session.state.focus = 1
    vi.advanceTimersByTime(1_500)
    second.vm.$emit('focus')
    expect(session.callsOf('focus')).toEqual([[2]])
  })

  it('tells the session about user input at most once every two seconds', async () => {
    const session = sessionWith(terminals(1))
    const { wrapper } = mountScreen(session)
    const desk = wrapper.get('.desk-screen')
    await desk.trigger('pointerdown')
    await desk.trigger('keydown', { key: 'a' })
    vi.advanceTimersByTime(1_999)
    await desk.trigger('pointerdown')
    expect(session.callsOf('attention')).toEqual([['input']])
    vi.advanceTimersByTime(1)
    await desk.trigger('keydown', { key: 'b' })
    expect(session.callsOf('attention')).toEqual([['input'], ['input']])
    window.dispatchEvent(new Event('focus'))
    expect(session.callsOf('attention').at(-1)).toEqual(['focus'])
  })

  it('follows a focus change of the machine with the keyboard only while the keyboard is on the desk', async () => {
    const session = sessionWith(terminals(1, 2), { focus: 1 })
    mountScreen(session)
    const outside = document.body.appendChild(document.createElement('button'))
    outside.focus()
    session.state.focus = 2
    await nextTick()
    expect(document.activeElement).toBe(outside)
    content(1).focus()
    session.state.focus = 1
    await nextTick()
    session.state.focus = 2
    await nextTick()
    expect(document.activeElement).toBe(content(2))
  })

  it('gives the keyboard to a focused window whose content finishes loading after the focus moved', async () => {
    let arrive = () => {}
    const loading = defineAsyncComponent(() => new Promise<typeof FocusableContent>((resolve) => (arrive = () => resolve(FocusableContent))))
    const session = sessionWith([...terminals(1), deskWindow({ id: 2, kind: 'ui', title: 'App', opened: 2 })], { focus: 1 })
    mountScreen(session, {}, { ...CONTENT_STUBS, DeskUi: loading })
    content(1).focus()
    session.state.focus = 2
    await nextTick()
    expect(document.querySelector('[data-content="2"]')).toBeNull()
    arrive()
    await flushPromises()
    expect(document.activeElement).toBe(content(2))
  })
})

describe('screen-reader setting', () => {
  it('starts terminals in reader mode from storage, and the dock toggle turns it off and stores 0', async () => {
    localStorage.setItem(SCREEN_READER_KEY, '1')
    mountScreen(sessionWith(terminals(1)))
    expect(content(1).dataset.reader).toBe('true')
    const toggle = document.querySelector<HTMLButtonElement>('button[aria-label="Screen reader support in terminals"]')!
    expect(toggle.getAttribute('aria-pressed')).toBe('true')
    toggle.click()
    await nextTick()
    expect(content(1).dataset.reader).toBe('false')
    expect(localStorage.getItem(SCREEN_READER_KEY)).toBe('0')
  })

  it('has no toggle when the host sets the mode', () => {
    mountScreen(sessionWith(terminals(1)), { screenReader: true })
    expect(content(1).dataset.reader).toBe('true')
    expect(document.querySelector('button[aria-label="Screen reader support in terminals"]')).toBeNull()
  })
})

describe('the dock and the launcher', () => {
  it('minimises the focused window from its button and restores and focuses a minimised one', async () => {
    const windows = terminals(1, 2)
    windows[1].state = 'min'
    const session = sessionWith(windows, { focus: 1 })
    mountScreen(session)
    const button = (id: number) => document.querySelector<HTMLButtonElement>(`.desk-dock [data-window-id="${id}"]`)!
    expect(button(1).getAttribute('aria-pressed')).toBe('true')
    expect(button(2).textContent).toContain('(minimized)')
    button(1).click()
    button(2).click()
    expect(session.callsOf('setState')).toEqual([
      [1, 'min'],
      [2, 'normal'],
    ])
    expect(session.callsOf('focus')).toEqual([[2]])
  })

  it('opens apps from the launcher: "terminal" opens a shell, others launch with their title', async () => {
    const launcher = {
      schema: 1 as const,
      groups: [
        { name: 'System', items: [{ name: 'terminal', title: 'Terminal' }, { name: 'notes', title: 'Quick notes' }] },
        { name: 'Empty', items: [] },
      ],
    }
    const session = sessionWith([], { launcher })
    mountScreen(session)
    document.querySelector<HTMLButtonElement>('.desk-dock button')!.click()
    await flushPromises()
    const dialog = document.querySelector('.y-dialog')!
    // Inside the desk, so that it shows when the desk is full screen.
    expect(document.querySelector('.desk-screen')!.contains(dialog)).toBe(true)
    expect(dialog.querySelectorAll('h3')).toHaveLength(1)
    expect([...dialog.querySelectorAll('.y-app-tile__monogram')].map((el) => el.textContent)).toEqual(['T', 'QN'])
    dialog.querySelector<HTMLButtonElement>('[data-app="terminal"]')!.click()
    await flushPromises()
    expect(document.querySelector('.y-dialog')).toBeNull()
    expect(session.callsOf('shell')).toEqual([[]])

    document.querySelector<HTMLButtonElement>('.desk-dock button')!.click()
    await flushPromises()
    document.querySelector<HTMLButtonElement>('[data-app="notes"]')!.click()
    expect(session.callsOf('launch')).toEqual([['notes', 'Quick notes']])
  })
})

describe('window states and menus', () => {
  it('says once that full screen is unavailable when the browser will not give it', async () => {
    const session = sessionWith(terminals(1))
    const { wrapper } = mountScreen(session)
    const frame = wrapper.findComponent(DeskWindow)
    frame.vm.$emit('state', 'full')
    await flushPromises()
    expect(session.callsOf('say')).toEqual([[null, FULLSCREEN_UNAVAILABLE]])
    session.state.toasts.push({ key: 1, win: null, title: '', text: FULLSCREEN_UNAVAILABLE, at: 0 })
    frame.vm.$emit('state', 'full')
    await flushPromises()
    expect(session.callsOf('say')).toHaveLength(1)
    expect(session.callsOf('setState')).toEqual([])
  })

  it('shows a window full screen when the browser allows it, and returns it to normal when the browser leaves', async () => {
    let fullscreenElement: Element | null = null
    Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => fullscreenElement })
    HTMLElement.prototype.requestFullscreen = async function (this: HTMLElement) {
      fullscreenElement = this
    }
    try {
      const session = sessionWith(terminals(1, 2))
      const { wrapper } = mountScreen(session)
      wrapper.findComponent(DeskWindow).vm.$emit('state', 'full')
      await flushPromises()
      expect(session.callsOf('setState')).toEqual([[1, 'full']])
      expect(wrapper.get('.desk-screen').attributes('data-fullscreen')).toBe('')

      session.state.windows[1].state = 'full'
      fullscreenElement = null
      document.dispatchEvent(new Event('fullscreenchange'))
      expect(session.callsOf('setState')).toEqual([
        [1, 'full'],
        [1, 'normal'],
      ])
    } finally {
      delete (HTMLElement.prototype as Partial<HTMLElement>).requestFullscreen
      delete (document as { fullscreenElement?: Element | null }).fullscreenElement
    }
  })

  it.each([
    ['a terminal', 'tty', { copy: false, paste: false }, { copy: true, paste: true, keys: true }],
    ['a picture whose app copies', 'fb', { copy: true, paste: false }, { copy: true, paste: false, keys: true }],
    ['an app interface that allows nothing', 'ui', { copy: false, paste: false }, null],
  ] as const)('gives %s its window menu', (_, kind, app, menu) => {
    const session = sessionWith([deskWindow({ id: 1, kind })])
    session.clipboardFor = () => ({ ...app })
    const { wrapper } = mountScreen(session, { clipboard: { write: vi.fn(), read: vi.fn() } })
    expect(wrapper.findComponent(DeskWindow).props('menu')).toEqual(menu)
  })

  it('pastes the clipboard into the window, or says when the browser would not let it be read', async () => {
    const read = vi.fn().mockResolvedValueOnce('hello').mockRejectedValueOnce(new Error('denied'))
    const session = sessionWith(terminals(1))
    const { wrapper } = mountScreen(session, { clipboard: { write: vi.fn(), read } })
    const frame = wrapper.findComponent(DeskWindow)
    frame.vm.$emit('act', 'paste')
    await flushPromises()
    frame.vm.$emit('act', 'paste')
    await flushPromises()
    frame.vm.$emit('act', 'key:ctrl+w')
    const terminal = wrapper.findComponent(CONTENT_STUBS.DeskTerminal)
    expect((terminal.vm as unknown as { pasted: string[] }).pasted).toEqual(['hello'])
    expect(session.callsOf('say')).toEqual([[1, CLIPBOARD_UNREADABLE]])
    expect(session.callsOf('sendKey')).toEqual([[1, 'ctrl+w']])
  })

  it('gives read-only pages no window menu', () => {
    const { wrapper } = mountScreen(sessionWith(terminals(1)), { readonly: true, clipboard: { write: vi.fn(), read: vi.fn() } })
    expect(wrapper.findComponent(DeskWindow).props('menu')).toBeNull()
  })
})

describe('the desk over its life', () => {
  it('opens the desktop on mount, resumes and syncs with the transport, and cleans up', async () => {
    localStorage.setItem(DEBUG_KEY, '1')
    const session = sessionWith([], { on: false })
    const transport = testTransport('connecting')
    const { wrapper } = mountScreen(session, { transport, openOnMount: true })
    expect(session.callsOf('openDesktop')).toEqual([[{ arriving: true }]])
    await nextTick()
    expect(wrapper.get('.desk-screen__idle').text()).toBe('Opening the desktop…')
    expect(window.__vrenkDesk?.session).toBe(session)

    transport.state = 'open'
    await nextTick()
    expect(session.callsOf('resumed')).toHaveLength(1)
    expect(session.callsOf('sync')).toEqual([])
    session.state.on = true
    transport.state = 'closed'
    await nextTick()
    transport.state = 'open'
    await nextTick()
    expect(session.callsOf('resumed')).toHaveLength(2)
    expect(session.callsOf('sync')).toEqual([[]])

    wrapper.unmount()
    expect(window.__vrenkDesk).toBeUndefined()
    expect(session.callsOf('dispose')).toHaveLength(1)
  })

  it('says what the idle area should: the refusal first, then the off notice after two seconds', async () => {
    const session = sessionWith(terminals(1))
    const { wrapper } = mountScreen(session)
    session.state.on = false
    await nextTick()
    expect(wrapper.get('.desk-screen__idle').text()).toBe("The desktop isn't showing.")
    vi.advanceTimersByTime(2_000)
    await nextTick()
    expect(wrapper.get('.desk-screen__idle').text()).toBe('The desktop is off.Open the desktop')
    await wrapper.get('.desk-screen__idle button').trigger('click')
    expect(session.callsOf('openDesktop')).toEqual([[undefined]])
    session.state.refused = 'This machine says no.'
    await nextTick()
    expect(wrapper.get('.desk-screen__idle').text()).toBe('This machine says no.')
  })

  it('lists the notices as text, each dismissable', async () => {
    const session = sessionWith([], {
      toasts: [{ key: 4, win: 1, title: '<b>Notes</b>', text: 'It saved the file', at: 0 }],
    })
    const { wrapper } = mountScreen(session)
    const notices = wrapper.get('.desk-screen__notices')
    expect(notices.attributes('aria-live')).toBe('polite')
    expect(notices.get('strong').text()).toBe('<b>Notes</b>')
    await notices.get('button[aria-label="Dismiss"]').trigger('click')
    expect(session.callsOf('dismissToast')).toEqual([[4]])
  })
})
