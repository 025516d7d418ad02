// A client of WebKit's HTTP remote inspector (the program started with
// WEBKIT_INSPECTOR_HTTP_SERVER), for what a WebDriver session cannot tell: the
// web process's memory by kind, its JavaScript heap apart. Node 20 needs
// --experimental-websocket.
import { waitFor } from '../tests/e2e/webdriver.mjs'

/** The inspectable pages at `address`: their URLs and socket paths, from the inspector's page of targets. */
async function targets(address) {
  const html = await (await fetch(`http://${address}/`)).text()
  const found = []
  const row = /class="targeturl">([^<]*)<\/div>.*?'\/socket\/([^']+)'/gs
  for (let match; (match = row.exec(html)); ) found.push({ url: match[1], socket: match[2] })
  return found
}

export class Inspector {
  /** Connects to the page whose URL ends with `page` (e.g. "index.html"), once it is inspectable. */
  static async open(address, page) {
    const target = await waitFor(
      async () => (await targets(address).catch(() => [])).find((t) => t.url.endsWith(page)),
      { timeout: 30_000, interval: 200, what: `${page} in the inspector` },
    )
    const inspector = new Inspector(new WebSocket(`ws://${address}/socket/${target.socket}`))
    await inspector.ready
    return inspector
  }

  constructor(socket) {
    this.socket = socket
    this.nextId = 1
    this.waiting = new Map()
    this.memoryWaiters = []
    // A page's socket speaks to its target through the Target domain: the
    // target announces itself first, and every message travels wrapped.
    this.ready = new Promise((resolve, reject) => {
      socket.onerror = () => reject(new Error('the inspector socket failed'))
      socket.onmessage = (message) => {
        const outer = JSON.parse(message.data)
        if (outer.method === 'Target.targetCreated') {
          this.target = outer.params.targetInfo.targetId
          resolve()
        } else if (outer.method === 'Target.dispatchMessageFromTarget') {
          const inner = JSON.parse(outer.params.message)
          if (inner.method === 'Memory.trackingUpdate') {
            for (const waiter of this.memoryWaiters.splice(0)) waiter(inner.params.event.categories)
            return
          }
          const waiter = this.waiting.get(inner.id)
          if (!waiter) return
          this.waiting.delete(inner.id)
          if (inner.error) waiter.reject(new Error(`${waiter.method}: ${JSON.stringify(inner.error)}`))
          else waiter.resolve(inner.result)
        }
      }
    })
  }

  send(method, params = {}) {
    const id = this.nextId++
    const answer = new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }))
    const message = JSON.stringify({ id, method, params })
    this.socket.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId: this.target, message } }))
    return answer
  }

  /** The value of an expression evaluated in the page. */
  async evaluate(expression) {
    const { result, wasThrown } = await this.send('Runtime.evaluate', { expression, returnByValue: true })
    if (wasThrown) throw new Error(`${expression}: ${result.description ?? JSON.stringify(result)}`)
    return result.value
  }

  /**
   * The web process's memory by WebKit's own account, after a full garbage
   * collection: bytes in the JavaScript heap ("javascript"), compiled code
   * ("jit"), "images", "layers", "page" and everything else ("other"). The
   * JavaScript heap is shared by every page of the process.
   */
  async memory() {
    if (!this.tracking) {
      await this.send('Memory.startTracking')
      this.tracking = true
    }
    await this.send('Heap.gc')
    // The account comes about twice a second; the first may predate the collection.
    await this.nextMemoryUpdate()
    const categories = await this.nextMemoryUpdate()
    return Object.fromEntries(categories.map(({ type, size }) => [type, size]))
  }

  nextMemoryUpdate() {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no memory account from the inspector')), 10_000)
      this.memoryWaiters.push((categories) => {
        clearTimeout(timer)
        resolve(categories)
      })
    })
  }

  close() {
    this.socket.close()
  }
}
