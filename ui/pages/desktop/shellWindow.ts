// The native window around the page, when the page runs inside the application's shell.
import { shell } from '@/ipc'

export interface ShellWindow {
  close(): void
  toggleFullscreen(): void
}

export function shellWindow(): ShellWindow | null {
  if (typeof window === 'undefined' || !window.__KESTRUNE__) return null
  return {
    close: () => void shell().window.close(),
    toggleFullscreen: () => void flipFullscreen().catch(() => {}),
  }
}

async function flipFullscreen(): Promise<void> {
  const native = shell().window
  await native.setFullscreen(!(await native.isFullscreen()))
}
