// A small client of the W3C WebDriver protocol over HTTP, enough for
// WebKitWebDriver attached to the program: sessions, windows, scripts and
// bounded waits. The driver never waits for the page; tests wait for explicit
// markers with waitFor.

const REQUEST_TIMEOUT_MS = 15_000

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    const detail = value && typeof value === 'object' ? `${value.error}: ${value.message}` : String(value)
    super(`${method} ${path} → ${status} ${detail}`)
    this.code = value?.error
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
  })
  const text = await response.text()
  let parsed
  try {
    parsed = JSON.parse(text)
  } catch {
    throw new WebDriverError(method, path, response.status, text.slice(0, 200))
  }
  if (!response.ok || (parsed.value && typeof parsed.value === 'object' && 'error' in parsed.value)) {
    throw new WebDriverError(method, path, response.status, parsed.value)
  }
  return parsed.value
}

/** Waits until `probe` returns something other than undefined/false/null, at most `timeout` ms. */
export async function waitFor(probe, { timeout = 30_000, interval = 100, what = 'a condition' } = {}) {
  const deadline = Date.now() + timeout
  let last
  for (;;) {
    try {
      const value = await probe()
      if (value !== undefined && value !== false && value !== null) return value
      last = value
    } catch (error) {
      last = error
    }
    if (Date.now() >= deadline) {
      const seen = last instanceof Error ? last.message : JSON.stringify(last)
      throw new Error(`timed out after ${timeout} ms waiting for ${what} (last seen: ${seen})`)
    }
    await new Promise((resolve) => setTimeout(resolve, interval))
  }
}

/** Whether the driver at `base` answers its status request. */
export async function driverReady(base) {
  try {
    const status = await request(base, 'GET', '/status')
    return status?.ready === true
  } catch {
    return false
  }
}

export class Session {
  constructor(base, id) {
    this.base = base
    this.id = id
  }

  /** A new session; in attach mode the capabilities are empty. */
  static async create(base, capabilities = {}) {
    const value = await request(base, 'POST', '/session', { capabilities })
    return new Session(base, value.sessionId)
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body)
  }

  handles() {
    return this.call('GET', '/window/handles')
  }
  currentHandle() {
    return this.call('GET', '/window')
  }
  switchTo(handle) {
    return this.call('POST', '/window', { handle })
  }
  url() {
    return this.call('GET', '/url')
  }
  title() {
    return this.call('GET', '/title')
  }

  /** Runs `script` (a function body) in the current window's page; returns its value. */
  execute(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args })
  }

  /** Like execute; the body ends by calling its last argument with the result. */
  executeAsync(script, ...args) {
    return this.call('POST', '/execute/async', { script, args })
  }

  /** Switches to the window whose page URL ends with `page`; its handle. */
  async switchToPage(page, { timeout = 30_000 } = {}) {
    return waitFor(
      async () => {
        for (const handle of await this.handles()) {
          await this.switchTo(handle)
          if ((await this.url()).endsWith(page)) return handle
        }
        return undefined
      },
      { timeout, what: `a window showing ${page}` },
    )
  }

  async delete() {
    await this.call('DELETE', '')
  }
}
