// Tests only: puts the real token sheet into the test document, so a test
// reads tokens through the cascade rather than restating their values.
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

// Read from disk: the test runner hands CSS modules over empty.
const tokenSheet = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'tokens.css'), 'utf8')

/** Adds a style sheet to the test document; returns its removal. */
export function installSheet(text: string): () => void {
  const style = document.createElement('style')
  style.textContent = text
  document.head.appendChild(style)
  return () => style.remove()
}

export function installTokenSheet(): () => void {
  return installSheet(tokenSheet)
}

export function token(element: Element, name: string): string {
  return getComputedStyle(element).getPropertyValue(name).trim()
}
