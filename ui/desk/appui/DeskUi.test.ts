import { afterEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { deskWindow, fakeDeskSession, type FakeDeskSession } from '../session/testing'
import type { DeskWindowRecord } from '../session/types'
import type { UiDocument, UiNode, UiProps } from '../uidoc/types'
import { YSplitter, YSplitterHandle } from '@/kit/layout'
import DeskUi from './DeskUi.vue'

const n = (k: string, id: string, p: UiProps = {}, c: UiNode[] = []): UiNode => ({ k, id, p, c })
const docOf = (root: UiNode, more: Partial<UiDocument> = {}): UiDocument => ({ v: 1, rev: 1, ack: 0, keys: [], root, ...more })

const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

function show(root: UiNode, options: { doc?: Partial<UiDocument>; win?: Partial<DeskWindowRecord>; session?: FakeDeskSession } = {}) {
  const session = options.session ?? fakeDeskSession()
  const win = deskWindow({ id: 4, kind: 'ui', title: 'Notes', hasUi: true, uiRev: 1, ...options.win })
  session.state.windows[4] = win
  session.documents.set(4, docOf(root, options.doc))
  wrapper = mount(DeskUi, { props: { session, win: session.state.windows[4] }, attachTo: document.body })
  return { session, wrapper, win: session.state.windows[4] }
}

const byId = (id: string) => document.querySelector<HTMLElement>(`[data-ui-id="${id}"]`)
const events = (session: FakeDeskSession) => session.callsOf('uiEvent').map(([, node, event, value]) => [node, event, value])

function press(target: Element, init: KeyboardEventInit) {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
  target.dispatchEvent(event)
  return event
}

describe('DeskUiNode drawing', () => {
  it.each<[string, UiNode, string, string | null]>([
    ['col', n('col', 'x', { label: 'Tools' }), 'div[role="group"][aria-label="Tools"]', null],
    ['row', n('row', 'x', {}, [n('text', 't', { text: 'hi' })]), 'div[data-kind="row"]', null],
    ['grid', n('grid', 'x', { cols: 40 }), 'div.desk-node-grid', null],
    ['card', n('card', 'x', { title: 'Disk' }), '.y-card', 'Disk'],
    ['text title', n('text', 'x', { text: 'Hello', style: 'title' }), 'h2[data-style="title"]', 'Hello'],
    ['text heading', n('text', 'x', { text: 'Sub', style: 'heading', tone: 'bad' }), 'h3[data-tone="bad"]', 'Sub'],
    ['text number', n('text', 'x', { text: 7 as unknown as string }), 'p[data-style="body"]', '7'],
    ['icon', n('icon', 'x', { name: 'search', label: 'Find' }), 'svg[role="img"][aria-label="Find"] path', null],
    ['unknown icon', n('icon', 'x', { name: 'nope', alt: 'nothing' }), 'span', 'nothing'],
    ['image', n('image', 'x', { src: PNG, alt: 'dot', w: 4, h: 4 }), 'img[referrerpolicy="no-referrer"][alt="dot"]', null],
    ['bad image', n('image', 'x', { src: 'https://example.com/a.png', alt: 'remote' }), 'span', 'remote'],
    ['code', n('code', 'x', { text: '<b>bold</b>', lang: 'html' }), '.y-code', '<b>bold</b>'],
    ['progress', n('progress', 'x', { value: 0.42 }), '[role="progressbar"][aria-valuenow="42"]', null],
    ['meter', n('meter', 'x', { label: 'Load' }), '[role="meter"]', null],
    ['badge', n('badge', 'x', { text: 'new', tone: 'good' }), '.y-badge', 'new'],
    ['status', n('status', 'x', { text: 'Online', state: 'ok' }), '.y-status-light', 'Online'],
    ['kv', n('kv', 'x', { pairs: [['CPU', '4']] }), 'dl dt', 'CPU'],
    ['tree', n('tree', 'x', { nodes: [{ key: 'a', title: 'Alpha', open: true, children: [{ key: 'b', title: 'Beta' }] }] }), '[role="tree"][aria-label="Tree"]', 'Beta'],
    ['log', n('log', 'x', { lines: ['booted'] }), '[aria-label="Log"]', 'booted'],
    ['empty', n('empty', 'x', { title: 'Nothing here', text: 'Add one' }), '.y-empty-state', 'Add one'],
    ['button', n('button', 'x', { text: 'Save', icon: 'save', primary: true }), 'button[data-variant="solid"] svg', null],
    ['toggle', n('toggle', 'x', { text: 'Wi-Fi', value: true }), '[role="switch"][aria-checked="true"]', null],
    ['check', n('check', 'x', { text: 'Agree' }), '[role="checkbox"]', null],
    ['radio', n('radio', 'x', { label: 'Size', options: [{ value: 's', text: 'Small' }] }), '[role="group"][aria-label="Size"] [role="radiogroup"]', 'Small'],
    ['select', n('select', 'x', { label: 'Mode', options: [{ value: 'a', text: 'A' }] }), '[role="combobox"]', null],
    ['field', n('field', 'x', { label: 'Name', placeholder: 'you' }), 'input[placeholder="you"]', null],
    ['secret field', n('field', 'x', { label: 'Pin', secret: true }), 'input[type="password"][autocomplete="off"]', null],
    ['multiline field', n('field', 'x', { label: 'Note', multiline: true }), 'textarea', null],
    ['number', n('number', 'x', { label: 'Count', value: 3 }), 'input', null],
    ['slider', n('slider', 'x', { label: 'Volume' }), '[role="slider"][aria-valuenow="0"]', null],
    ['menu', n('menu', 'x', { label: 'More', items: [] }), 'button[aria-haspopup="menu"]', 'Menu'],
    ['other kind with alt', n('gizmo', 'x', { alt: 'A gizmo' }), 'span', 'A gizmo'],
    ['other kind', n('gizmo', 'x', {}, [n('text', 'in', { text: 'inside' })]), 'div[data-kind="col"]', 'inside'],
  ])('%s', async (_name, node, selector, text) => {
    show(n('col', 'root', {}, [node]))
    await flushPromises()
    const drawn = byId('x')
    expect(drawn).not.toBeNull()
    const found = drawn!.matches(selector) ? drawn : drawn!.querySelector(selector)
    expect(found, selector).not.toBeNull()
    if (text !== null) expect(drawn!.textContent).toContain(text)
  })

  it('never turns text from the machine into markup', async () => {
    show(n('col', 'root', {}, [n('text', 'x', { text: '<img src=x onerror=alert(1)>' }), n('code', 'c', { text: '<script>1</script>' })]))
    await flushPromises()
    expect(document.querySelector('img')).toBeNull()
    expect(document.querySelector('.desk-ui script')).toBeNull()
    expect(byId('x')!.textContent).toBe('<img src=x onerror=alert(1)>')
  })

  it('draws no hidden node and keeps it out of the focus order', async () => {
    const { wrapper } = show(
      n('col', 'root', {}, [n('button', 'secret', { text: 'Hidden', hidden: true }), n('row', 'r', {}, [n('button', 'shown', { text: 'Shown' })])]),
    )
    await flushPromises()
    expect(byId('secret')).toBeNull()
    expect(document.body.textContent).not.toContain('Hidden')
    ;(wrapper.vm as unknown as { focus(): void }).focus()
    expect(document.activeElement).toBe(byId('shown'))
  })

  it('selects the first tab when the display value names none, and reports a picked tab', async () => {
    const { session } = show(
      n('tabs', 'tabs', { value: 'gone' }, [
        n('tab', 'one', { title: 'One' }, [n('text', 'a', { text: 'first panel' })]),
        n('tab', 'two', {}, [n('text', 'b', { text: 'second panel' })]),
      ]),
    )
    await flushPromises()
    const tabs = [...document.querySelectorAll('[role="tab"]')]
    expect(tabs.map((tab) => tab.textContent?.trim())).toEqual(['One', 'two'])
    expect(tabs[0].getAttribute('aria-selected')).toBe('true')
    expect(document.body.textContent).toContain('first panel')
    press(tabs[0], { key: 'ArrowRight' })
    ;(tabs[1] as HTMLElement).dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))
    await flushPromises()
    expect(events(session)).toContainEqual(['tabs', 'select', 'two'])
  })

  it('keys table rows by their key or "row" and the index, and reports a clicked row', async () => {
    const { session } = show(
      n('table', 'procs', {
        label: 'Processes',
        columns: [{ key: 'name', title: 'Name' }, { key: 'cpu', align: 'end' }],
        rows: [{ key: 'init', cells: ['init', 1] }, { cells: ['sh', null] }],
      }),
    )
    await flushPromises()
    const rows = [...byId('procs')!.querySelectorAll('tbody tr')] as HTMLElement[]
    const cells = (row: HTMLElement) => [...row.querySelectorAll('td')].map((cell) => cell.textContent?.trim())
    expect(rows.map(cells)).toEqual([
      ['init', '1'],
      ['sh', ''],
    ])
    expect(byId('procs')!.textContent).toContain('cpu')
    rows[1].click()
    rows[0].click()
    expect(events(session)).toEqual([
      ['procs', 'select', 'row1'],
      ['procs', 'select', 'init'],
    ])
  })

  it('reports list picks for enabled items only, and menu picks after copying', async () => {
    const { session } = show(
      n('col', 'root', {}, [
        n('list', 'files', { label: 'Files' }, [n('item', 'f1', { title: 'a.txt' }), n('item', 'f2', { title: 'b.txt', disabled: true })]),
        n('menu', 'm', { text: 'Actions', items: [{ key: 'share', text: 'Share', copy: 'https://x.test/1' }] }),
      ]),
    )
    await flushPromises()
    byId('f2')!.click()
    byId('f1')!.click()
    press(byId('m')!, { key: 'Enter' })
    await flushPromises()
    ;[...document.querySelectorAll<HTMLElement>('[role="menuitem"]')].find((item) => item.textContent?.includes('Share'))!.click()
    await flushPromises()
    expect(events(session)).toEqual([
      ['files', 'select', 'f1'],
      ['m', 'pick', 'share'],
    ])
    expect(session.callsOf('copyText')).toEqual([[4, 'https://x.test/1']])
  })

  it('reports the picked tree entry and a typed number with its blur', async () => {
    const { session } = show(
      n('col', 'root', {}, [
        n('tree', 'fs', { nodes: [{ key: 'etc', title: 'etc', open: true, children: [{ key: 'hosts', title: 'hosts' }] }] }),
        n('number', 'count', { label: 'Count', value: 3 }),
        n('button', 'b', { text: 'B' }),
      ]),
    )
    await flushPromises()
    ;[...document.querySelectorAll<HTMLElement>('[role="treeitem"]')].find((item) => item.textContent?.trim() === 'hosts')!.click()
    await flushPromises()
    const input = byId('count')!.querySelector('input')!
    input.focus()
    input.value = '5'
    input.dispatchEvent(new Event('input', { bubbles: true }))
    byId('b')!.focus()
    await flushPromises()
    expect(events(session)).toEqual([
      ['fs', 'select', 'hosts'],
      ['count', 'change', 5],
      ['count', 'blur', 3],
    ])
  })

  it('sends button presses, switch changes and nothing while read-only or disabled', async () => {
    const root = n('col', 'root', {}, [
      n('button', 'go', { text: 'Go', copy: 'token' }),
      n('button', 'off', { text: 'Off', disabled: true }),
      n('toggle', 'wifi', { text: 'Wi-Fi', value: false }),
    ])
    const { session } = show(root)
    await flushPromises()
    byId('go')!.click()
    byId('off')!.click()
    byId('wifi')!.click()
    expect(events(session)).toEqual([
      ['go', 'press', null],
      ['wifi', 'change', true],
    ])
    expect(session.callsOf('copyText')).toEqual([[4, 'token']])

    session.readOnly = true
    await wrapper!.setProps({ readonly: true })
    byId('go')!.click()
    byId('wifi')!.click()
    expect(events(session)).toHaveLength(2)
  })

  it('opens a dialog inside the window and closes it with Escape', async () => {
    const { session } = show(n('col', 'root', {}, [n('dialog', 'ask', { open: true, title: 'Sure?' }, [n('text', 't', { text: 'Really' })]), n('dialog', 'shut', { open: false })]))
    await flushPromises()
    const dialog = byId('ask')!
    expect(dialog.getAttribute('role')).toBe('dialog')
    expect(dialog.getAttribute('aria-label')).toBe('Sure?')
    expect(byId('shut')).toBeNull()
    press(dialog.querySelector('.desk-node-text')!, { key: 'Escape' })
    expect(events(session)).toEqual([['ask', 'close', null]])
  })
})

describe('DeskUi hints', () => {
  const hover = async (element: Element) => {
    element.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }))
    element.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, pointerType: 'mouse' }))
    vi.advanceTimersByTime(400)
    await flushPromises()
  }
  const tooltips = () => [...document.querySelectorAll('[role="tooltip"]')].map((tip) => tip.textContent?.trim())

  it('opens one hint at a time on hover, never for a programmatic focus, and describes the focused element', async () => {
    vi.useFakeTimers()
    const root = n('col', 'root', {}, [n('button', 'a', { text: 'A', hint: 'Saves the file' }), n('button', 'b', { text: 'B', hint: 'Opens a file' })])
    show(root, { doc: { focus: 'a' } })
    await flushPromises()
    vi.advanceTimersByTime(400)
    await flushPromises()
    expect(document.activeElement).toBe(byId('a'))
    expect(byId('a')!.getAttribute('aria-description')).toBe('Saves the file')
    expect(tooltips()).toEqual([])
    await hover(byId('b')!)
    expect(tooltips()).toEqual(['Opens a file'])
    await hover(byId('a')!)
    expect(tooltips()).toEqual(['Saves the file'])
  })

  it('draws no hint below level 3', async () => {
    show(n('button', 'a', { text: 'A', hint: 'Saves' }), { session: fakeDeskSession({ r2: false }) })
    await flushPromises()
    expect(byId('a')!.hasAttribute('data-state')).toBe(false)
    byId('a')!.focus()
    expect(byId('a')!.hasAttribute('aria-description')).toBe(false)
  })
})

describe('DeskUi layout', () => {
  it('caps a vertical scroller so that it shares the window, and leaves a horizontal one alone', async () => {
    const observers: Array<() => void> = []
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          observers.push(callback)
        }
        observe() {}
        disconnect() {}
      },
    )
    show(n('col', 'root', {}, [n('text', 'head', { text: 'Head' }), n('scroll', 'tall', {}, [n('text', 't', { text: 'long' })]), n('scroll', 'wide', { axis: 'x' })]))
    await flushPromises()
    const box = document.querySelector<HTMLElement>('.desk-ui')!
    Object.defineProperty(box, 'clientHeight', { value: 600 })
    byId('root')!.getBoundingClientRect = () => ({ top: 0, bottom: 1000, height: 1000 }) as DOMRect
    byId('tall')!.getBoundingClientRect = () => ({ top: 100, bottom: 900, height: 800 }) as DOMRect
    observers.forEach((callback) => callback())
    await flushPromises()
    expect(byId('tall')!.style.maxHeight).toBe('400px')
    expect(byId('wide')!.style.maxHeight).toBe('')
  })

  it('reports a dragged split as the first panel share with two decimals', async () => {
    const { session, wrapper } = show(n('split', 'sp', { at: 0.25 }, [n('text', 'l', { text: 'left' }), n('text', 'r', { text: 'right' })]))
    await flushPromises()
    expect(byId('sp')!.textContent).toContain('left')
    wrapper.findComponent(YSplitter).vm.$emit('layout', [33.3333, 66.6667])
    expect(events(session)).toEqual([])
    wrapper.findComponent(YSplitterHandle).vm.$emit('dragging', false)
    expect(events(session)).toEqual([['sp', 'change', 0.33]])
  })

  it('draws window 0 without a record from the desktop revision', async () => {
    const session = fakeDeskSession()
    const rev = ref(0)
    Object.defineProperty(session, 'desktopRev', { get: () => rev.value })
    wrapper = mount(DeskUi, { props: { session, win: deskWindow({ id: 0, kind: 'ui' }) }, attachTo: document.body })
    session.documents.set(0, docOf(n('text', 't', { text: 'Desktop apps' })))
    await flushPromises()
    expect(wrapper.text()).toBe('Opening…')
    rev.value++
    await flushPromises()
    expect(wrapper.text()).toBe('Desktop apps')
  })
})

describe('DeskUi fields', () => {
  it('sends input cut to maxlen, submit with the display value on Enter and blur with the text', async () => {
    const { session } = show(n('col', 'root', {}, [n('field', 'name', { label: 'Name', value: 'Ada', maxlen: 4 }), n('button', 'b', { text: 'B' })]))
    await flushPromises()
    const input = byId('name')!.querySelector('input')!
    input.focus()
    input.value = 'Ada Lovelace'
    input.dispatchEvent(new Event('input', { bubbles: true }))
    press(input, { key: 'Enter' })
    press(input, { key: 'Enter', isComposing: true })
    byId('b')!.focus()
    expect(events(session)).toEqual([
      ['name', 'input', 'Ada '],
      ['name', 'submit', 'Ada'],
      ['name', 'blur', 'Ada Lovelace'],
    ])
  })

  it('sends no blur while the focus stays inside the field, and none below level 3', async () => {
    const session = fakeDeskSession({ r2: false })
    show(n('col', 'root', {}, [n('field', 'name', { label: 'Name' }), n('button', 'b', { text: 'B' })]), { session })
    await flushPromises()
    byId('name')!.querySelector('input')!.focus()
    byId('b')!.focus()
    expect(events(session)).toEqual([])
  })

  it('starts a slider at its minimum and sends its new value', async () => {
    const { session } = show(n('col', 'root', {}, [n('slider', 's', { label: 'Vol', min: 10, max: 20 })]))
    await flushPromises()
    const thumb = byId('s')!.querySelector<HTMLElement>('[role="slider"]')!
    expect(thumb.getAttribute('aria-valuenow')).toBe('10')
    press(thumb, { key: 'ArrowRight' })
    await flushPromises()
    expect(events(session)).toEqual([['s', 'change', 11]])
  })
})

describe('DeskUi keys', () => {
  it('presses a button whose keys match anywhere in the window, copying its text first', async () => {
    const { session } = show(
      n('col', 'root', {}, [n('field', 'f', { label: 'Text' }), n('button', 'save', { text: 'Save', keys: ['Ctrl+S'], copy: 'saved' })]),
    )
    await flushPromises()
    const event = press(byId('f')!.querySelector('input')!, { key: 's', code: 'KeyS', ctrlKey: true })
    expect(event.defaultPrevented).toBe(true)
    expect(session.calls.filter(([name]) => name === 'copyText' || name === 'uiEvent')).toEqual([
      ['copyText', 4, 'saved'],
      ['uiEvent', 4, 'save', 'press', null],
    ])
  })

  it('takes the document shortcuts before the buttons, and skips disabled targets', async () => {
    const { session } = show(
      n('col', 'root', {}, [n('button', 'a', { text: 'A', keys: ['Ctrl+K'] }), n('button', 'b', { text: 'B' }), n('button', 'c', { text: 'C', disabled: true })]),
      { doc: { keys: [{ keys: 'Ctrl+Q', node: 'c' }, { keys: 'ctrl+k', node: 'b' }] } },
    )
    await flushPromises()
    press(byId('a')!, { key: 'q', code: 'KeyQ', ctrlKey: true })
    press(byId('a')!, { key: 'k', code: 'KeyK', ctrlKey: true })
    expect(events(session)).toEqual([['b', 'press', null]])
  })

  it('sends captured keys for the innermost capturing node', async () => {
    const { session } = show(
      n('col', 'outer', { capture: ['Ctrl+F', 'x'] }, [n('row', 'inner', { capture: ['x'] }, [n('button', 'b', { text: 'B' })])]),
    )
    await flushPromises()
    const button = byId('b')!
    button.focus()
    expect(press(button, { key: 'x', code: 'KeyX' }).defaultPrevented).toBe(true)
    press(button, { key: 'f', code: 'KeyF', ctrlKey: true })
    expect(events(session)).toEqual([
      ['inner', 'key', 'x'],
      ['outer', 'key', 'Ctrl+F'],
    ])
  })

  it('passes other keys to a wildcard capture, leaving a focused control its own keys and text inputs alone', async () => {
    const { session } = show(n('col', 'term', { capture: ['*'] }, [n('button', 'b', { text: 'B' }), n('field', 'f', { label: 'F' })]))
    await flushPromises()
    const button = byId('b')!
    button.focus()
    const enter = press(button, { key: 'Enter', code: 'Enter' })
    const space = press(button, { key: ' ', code: 'Space' })
    const ctrlK = press(button, { key: 'k', code: 'KeyK', ctrlKey: true })
    press(button, { key: 'F5', code: 'F5' })
    press(button, { key: 'Tab', code: 'Tab' })
    press(button, { key: 'v', code: 'KeyV', ctrlKey: true })
    const input = byId('f')!.querySelector('input')!
    input.focus()
    press(input, { key: 'a', code: 'KeyA' })
    press(input, { key: 'k', code: 'KeyK', ctrlKey: true })
    expect([enter.defaultPrevented, space.defaultPrevented, ctrlK.defaultPrevented]).toEqual([false, false, true])
    expect(events(session)).toEqual([
      ['term', 'key', 'Ctrl+K'],
      ['term', 'key', 'F5'],
    ])
  })

  it('lets the root node capture keys while the window content itself holds the focus', async () => {
    const { session, wrapper } = show(n('col', 'term', { capture: ['*'] }, [n('text', 't', { text: 'output' })]))
    await flushPromises()
    ;(wrapper.vm as unknown as { focus(): void }).focus()
    const box = document.querySelector('.desk-ui')!
    expect(document.activeElement).toBe(box)
    press(box, { key: 'q', code: 'KeyQ' })
    expect(events(session)).toEqual([['term', 'key', 'q']])
  })

  it('sends no captures below level 3 and nothing while read-only', async () => {
    const session = fakeDeskSession({ r2: false })
    show(n('col', 'term', { capture: ['*', 'x'] }, [n('button', 'b', { text: 'B', keys: ['Ctrl+S'] })]), { session })
    await flushPromises()
    const button = byId('b')!
    button.focus()
    press(button, { key: 'x', code: 'KeyX' })
    press(button, { key: 'k', code: 'KeyK', ctrlKey: true })
    expect(events(session)).toEqual([])
    session.readOnly = true
    press(button, { key: 's', code: 'KeyS', ctrlKey: true })
    expect(events(session)).toEqual([])
  })
})

describe('DeskUi clipboard and focus', () => {
  const allowing = () => fakeDeskSession({}, { clipboardFor: () => ({ copy: true, paste: true }) })

  it('pastes into the window through the catcher and gives the focus back', async () => {
    const session = allowing()
    show(n('col', 'root', {}, [n('button', 'b', { text: 'B' })]), { session })
    await flushPromises()
    const catcher = document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Paste into Notes"]')!
    expect(catcher).not.toBeNull()
    const button = byId('b')!
    button.focus()
    press(button, { key: 'v', code: 'KeyV', ctrlKey: true })
    expect(document.activeElement).toBe(catcher)
    const paste = new Event('paste', { bubbles: true, cancelable: true }) as ClipboardEvent
    Object.defineProperty(paste, 'clipboardData', { value: { getData: (type: string) => (type === 'text/plain' ? 'hello' : '') } })
    catcher.dispatchEvent(paste)
    expect(paste.defaultPrevented).toBe(true)
    expect(session.callsOf('paste')).toEqual([[4, 'hello']])
    expect(document.activeElement).toBe(button)
  })

  it('has no catcher when the app takes no paste, and asks the app to copy on the copy shortcut', async () => {
    const { session } = show(n('button', 'b', { text: 'B' }))
    await flushPromises()
    expect(document.querySelector('textarea')).toBeNull()
    press(byId('b')!, { key: 'c', code: 'KeyC', ctrlKey: true })
    expect(session.callsOf('requestCopy')).toEqual([])

    wrapper!.unmount()
    const allowed = allowing()
    show(n('button', 'b', { text: 'B' }), { session: allowed, win: { title: '' } })
    await flushPromises()
    expect(document.querySelector('textarea')!.getAttribute('aria-label')).toBe('Paste into this window')
    expect(press(byId('b')!, { key: 'c', code: 'KeyC', ctrlKey: true }).defaultPrevented).toBe(true)
    expect(allowed.callsOf('requestCopy')).toEqual([[4]])
    const exposed = wrapper!.vm as unknown as { copy(): void; paste(text: string): void }
    exposed.copy()
    exposed.paste('typed')
    expect(allowed.callsOf('requestCopy')).toEqual([[4], [4]])
    expect(allowed.callsOf('paste')).toEqual([[4, 'typed']])
  })

  it('focuses the node the document names, again when it names another', async () => {
    const root = n('col', 'root', {}, [n('field', 'name', { label: 'Name' }), n('card', 'c', {}, [n('button', 'ok', { text: 'OK' })])])
    const { session, win, wrapper } = show(root, { doc: { focus: 'name' } })
    await flushPromises()
    expect(document.activeElement).toBe(byId('name')!.querySelector('input'))
    expect(wrapper.emitted('focus')).toHaveLength(1)
    session.documents.set(4, docOf(root, { rev: 2, focus: 'c' }))
    win.uiRev++
    await flushPromises()
    expect(document.activeElement).toBe(byId('ok'))
  })

  it('shows the problem line, the opening text without a document, and re-reads on a new revision', async () => {
    const session = fakeDeskSession()
    const win = deskWindow({ id: 4, kind: 'ui', uiRev: 0 })
    session.state.windows[4] = win
    wrapper = mount(DeskUi, { props: { session, win: session.state.windows[4] }, attachTo: document.body })
    expect(wrapper.text()).toBe('Opening…')
    session.documents.set(4, docOf(n('text', 't', { text: 'Ready' })))
    session.state.windows[4].uiProblem = "This app sent something this screen can't show."
    session.state.windows[4].uiRev = 1
    await flushPromises()
    expect(wrapper.find('[role="status"]').text()).toBe("This app sent something this screen can't show.")
    expect(wrapper.text()).toContain('Ready')
    expect(wrapper.text()).not.toContain('Opening')
  })
})

describe('DeskUi scroll watching', () => {
  it('reports the first and last visible focus stops once scrolling settles, only at level 3', async () => {
    vi.useFakeTimers()
    const rows = Array.from({ length: 6 }, (_, i) => n('text', `r${i}`, { text: `row ${i}` }))
    for (const r2 of [true, false]) {
      const session = fakeDeskSession({ r2 })
      show(n('scroll', 'list', { watch: true }, [n('col', 'body', {}, rows)]), { session })
      await flushPromises()
      const viewport = byId('list')!.querySelector<HTMLElement>('[data-reka-scroll-area-viewport]')!
      viewport.getBoundingClientRect = () => ({ top: 100, bottom: 200, left: 0, right: 100 }) as DOMRect
      rows.forEach((row, i) => {
        byId(row.id)!.getBoundingClientRect = () => ({ top: 40 * i + 60, bottom: 40 * i + 90, left: 0, right: 100 }) as DOMRect
      })
      viewport.dispatchEvent(new Event('scroll'))
      vi.advanceTimersByTime(149)
      expect(events(session)).toEqual([])
      vi.advanceTimersByTime(1)
      viewport.dispatchEvent(new Event('scroll'))
      vi.advanceTimersByTime(400)
      expect(events(session)).toEqual(r2 ? [['list', 'scroll', ['r1', 'r3']]] : [])
      wrapper!.unmount()
      wrapper = undefined
    }
  })
})
