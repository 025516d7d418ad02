// Tests only: a recording stand-in for the emulator and its fit add-on, since
// the real emulator needs a layout engine. Install it with
//   vi.mock('@xterm/xterm', () => import('@/kit/terminal/testing').then((m) => m.xtermModule))
//   vi.mock('@xterm/addon-fit', () => import('@/kit/terminal/testing').then((m) => m.fitModule))

type Listener<T> = (value: T) => void

class Emitter<T> {
  private listeners = new Set<Listener<T>>()
  readonly event = (listener: Listener<T>) => {
    this.listeners.add(listener)
    return { dispose: () => this.listeners.delete(listener) }
  }
  fire(value: T) {
    for (const listener of [...this.listeners]) listener(value)
  }
  get size() {
    return this.listeners.size
  }
}

interface Hook {
  kind: 'osc' | 'csi'
  id: number | { prefix?: string; final: string }
  handler: (...args: never[]) => boolean
  disposed: boolean
}

export class FakeTerminal {
  static instances: FakeTerminal[] = []
  /** What the next fit sizes the terminal to; null leaves it as it is. */
  static fitTo: { cols: number; rows: number } | null = null

  options: Record<string, unknown>
  cols: number
  rows: number
  element: HTMLElement | null = null
  textarea: HTMLTextAreaElement | null = null
  written: Array<string | Uint8Array> = []
  pasted: string[] = []
  selection = ''
  blurred = 0
  disposed = false
  hooks: Hook[] = []
  keyHandler: ((event: KeyboardEvent) => boolean) | null = null
  linkProviders: unknown[] = []
  readonly dataEmitter = new Emitter<string>()
  readonly binaryEmitter = new Emitter<string>()
  readonly resizeEmitter = new Emitter<{ cols: number; rows: number }>()
  readonly renderEmitter = new Emitter<{ start: number; end: number }>()
  onData = this.dataEmitter.event
  onBinary = this.binaryEmitter.event
  onResize = this.resizeEmitter.event
  onRender = this.renderEmitter.event
  buffer = { active: { getLine: () => undefined } }

  parser = {
    registerOscHandler: (id: number, handler: (data: string) => boolean) => this.hook('osc', id, handler),
    registerCsiHandler: (id: { prefix?: string; final: string }, handler: (params: (number | number[])[]) => boolean) =>
      this.hook('csi', id, handler),
  }

  constructor(options: Record<string, unknown>) {
    this.options = { ...options }
    this.cols = options.cols as number
    this.rows = options.rows as number
    FakeTerminal.instances.push(this)
  }

  private hook(kind: Hook['kind'], id: Hook['id'], handler: Hook['handler']) {
    const hook: Hook = { kind, id, handler, disposed: false }
    this.hooks.push(hook)
    return { dispose: () => void (hook.disposed = true) }
  }

  /** Live OSC handlers by code. */
  osc(code: number) {
    return this.hooks.filter((hook) => hook.kind === 'osc' && hook.id === code && !hook.disposed)
  }

  /** Runs output's CSI sequence through live handlers, newest first, as the parser does. */
  csi(prefix: string, final: string, params: (number | number[])[]) {
    const live = this.hooks.filter(
      (hook) => hook.kind === 'csi' && !hook.disposed && typeof hook.id === 'object' && hook.id.prefix === prefix && hook.id.final === final,
    )
    for (const hook of live.reverse()) if ((hook.handler as (p: typeof params) => boolean)(params)) return
  }

  open(element: HTMLElement) {
    this.element = element
    this.textarea = document.createElement('textarea')
    element.appendChild(this.textarea)
  }
  loadAddon(addon: { activate(terminal: FakeTerminal): void }) {
    addon.activate(this)
  }
  attachCustomKeyEventHandler(handler: (event: KeyboardEvent) => boolean) {
    this.keyHandler = handler
  }
  registerLinkProvider(provider: unknown) {
    this.linkProviders.push(provider)
    return { dispose: () => void (this.linkProviders = this.linkProviders.filter((p) => p !== provider)) }
  }
  /** A key as the emulator meets it: the custom handler first, then its own keys. */
  press(init: KeyboardEventInit & { type?: 'keydown' | 'keyup' }) {
    const event = new KeyboardEvent(init.type ?? 'keydown', { cancelable: true, ...init })
    if (this.keyHandler && !this.keyHandler(event)) return event
    if (event.type !== 'keydown' || this.options.disableStdin) return event
    if (event.key === 'Escape') this.dataEmitter.fire('\x1b')
    else if (event.key === 'Enter') this.dataEmitter.fire('\r')
    else if ([...(event.key ?? '')].length === 1 && !event.ctrlKey) this.dataEmitter.fire(event.key)
    return event
  }
  write(data: string | Uint8Array) {
    this.written.push(data)
  }
  writeln(data: string) {
    this.written.push(`${data}\r\n`)
  }
  clear() {
    this.written = []
  }
  focus() {
    this.textarea?.focus()
  }
  blur() {
    this.blurred++
    this.textarea?.blur()
  }
  paste(text: string) {
    this.pasted.push(text)
  }
  hasSelection() {
    return this.selection !== ''
  }
  getSelection() {
    return this.selection
  }
  resize(cols: number, rows: number) {
    if (cols === this.cols && rows === this.rows) return
    this.cols = cols
    this.rows = rows
    this.resizeEmitter.fire({ cols, rows })
  }
  dispose() {
    this.disposed = true
  }
}

export class FakeFitAddon {
  static fits = 0
  /** Fits throw, as they do on a host without a size. */
  static failing = false
  private terminal: FakeTerminal | null = null
  activate(terminal: FakeTerminal) {
    this.terminal = terminal
  }
  fit() {
    FakeFitAddon.fits++
    if (FakeFitAddon.failing) throw new Error('no size')
    const to = FakeTerminal.fitTo
    if (to && this.terminal) this.terminal.resize(to.cols, to.rows)
  }
  dispose() {}
}

export function resetFakeTerminals() {
  FakeTerminal.instances = []
  FakeTerminal.fitTo = null
  FakeFitAddon.fits = 0
  FakeFitAddon.failing = false
}

export const xtermModule = { Terminal: FakeTerminal }
export const fitModule = { FitAddon: FakeFitAddon }
