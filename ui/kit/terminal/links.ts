// Links in terminal output (OSC 8 hyperlinks and https addresses in the text).
// A program on the other end chooses them, so they only ever reach the
// caller's opener, and only as https URLs that passed the kit's link guard.
import type { IBufferLine, ILink, ILinkHandler, ILinkProvider, Terminal } from '@xterm/xterm'
import { safeLinkTarget } from '../shared/link'

/** The URL a terminal link may open, or undefined: absolute https only. */
export function terminalLinkTarget(text: string): string | undefined {
  const safe = safeLinkTarget(text)
  if (safe === undefined || !/^https:/i.test(safe)) return undefined
  return safe
}

/**
 * The emulator's OSC 8 handler. Set even without an opener: the emulator's
 * own default asks with `confirm` and opens a window itself.
 */
export function terminalLinkHandler(open: () => ((url: string) => void) | undefined): ILinkHandler {
  return {
    activate(event, text) {
      const url = terminalLinkTarget(text)
      const opener = open()
      if (url === undefined || !opener) return
      event.preventDefault()
      opener(url)
    },
    allowNonHttpProtocols: false,
  }
}

const ADDRESS = /https:\/\/[^\s"'<>`]+/gi
// Trailing punctuation usually ends the sentence, not the address.
const TRAILING = /[.,;:!?)\]}]+$/

/** Finds https addresses in one buffer line; `y` is 1-based as the emulator gives it. */
export function findLineLinks(line: string, y: number, activate: (url: string) => void): ILink[] {
  const links: ILink[] = []
  for (const match of line.matchAll(ADDRESS)) {
    const text = match[0].replace(TRAILING, '')
    if (terminalLinkTarget(text) === undefined) continue
    const start = match.index + 1
    links.push({
      range: { start: { x: start, y }, end: { x: start + text.length - 1, y } },
      text,
      activate(_event, linkText) {
        const url = terminalLinkTarget(linkText)
        if (url !== undefined) activate(url)
      },
    })
  }
  return links
}

/** Detected addresses, for the emulator's link provider. */
export function addressLinkProvider(
  terminal: Pick<Terminal, 'buffer'>,
  open: () => ((url: string) => void) | undefined,
): ILinkProvider {
  return {
    provideLinks(y, callback) {
      const opener = open()
      const line: IBufferLine | undefined = terminal.buffer.active.getLine(y - 1)
      if (!opener || !line) return callback(undefined)
      const links = findLineLinks(line.translateToString(true), y, opener)
      callback(links.length > 0 ? links : undefined)
    },
  }
}
