// The main window's first module: asks for the service's status before the
// rest of the start-up code is fetched and parsed, since the status is what
// the window shows first. It imports nothing, so it stays this page's own
// small chunk; the connection store takes the answer (`takeEarlyCall` in
// ipc/shell.ts, which names the same property).
const shell = window.__KESTRUNE__
if (shell) {
  const status = shell.invoke('get_status')
  // Not taken yet is not unhandled: the store reads the failure as well.
  status.catch(() => {})
  Object.defineProperty(window, '__kestruneEarlyCalls', { value: { get_status: status }, configurable: true })
}

// The rest of the page, loaded at once (ui/scripts/startup-size.mjs counts it as start-up).
void import('./boot')
export {}
