// Which keys a window's app interface takes: the nodes that capture keys
// around the focus, and the keys the focused control needs for itself.
import type { UiDocument, UiNode } from '../uidoc/types'

const NOT_TEXT_INPUTS = new Set(['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file', 'image', 'hidden'])

/** Focus in a text input, text area, select or editable element: typing belongs there. */
export function isTextEntry(element: Element | null): boolean {
  if (!element) return false
  if (element instanceof HTMLInputElement) return !NOT_TEXT_INPUTS.has(element.type)
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true
  return (element as HTMLElement).isContentEditable === true || element.closest('[contenteditable="true"], [contenteditable=""]') !== null
}

/** Every node by id, outside hidden subtrees. */
export function shownNodes(doc: UiDocument): Map<string, UiNode> {
  const nodes = new Map<string, UiNode>()
  const walk = (node: UiNode) => {
    if (node.p.hidden === true) return
    nodes.set(node.id, node)
    node.c.forEach(walk)
  }
  walk(doc.root)
  return nodes
}

/** The nodes with a capture list from the focused element up to the content root, innermost first. */
export function captureCandidates(from: Element | null, root: Element, nodes: Map<string, UiNode>): UiNode[] {
  const found: UiNode[] = []
  const seen = new Set<string>()
  for (let element = from; element && root.contains(element); element = element.parentElement) {
    const id = element.getAttribute('data-ui-id')
    if (id === null || seen.has(id)) continue
    seen.add(id)
    const node = nodes.get(id)
    const capture = node?.p.capture
    if (node && Array.isArray(capture) && capture.length > 0) found.push(node)
    if (element === root) break
  }
  return found
}

const IMPLICIT_ROLES: Record<string, string> = { BUTTON: 'button', SUMMARY: 'summary', SELECT: 'select', TEXTAREA: 'textarea' }
const INPUT_ROLES: Record<string, string> = { checkbox: 'checkbox', radio: 'radio', range: 'slider', number: 'spinbutton', button: 'button', submit: 'button', reset: 'button' }

function roleOf(element: Element): string | null {
  const explicit = element.getAttribute('role')
  if (explicit) return explicit
  if (element instanceof HTMLInputElement) return INPUT_ROLES[element.type] ?? 'input'
  if (element.tagName === 'A' && element.hasAttribute('href')) return 'link'
  return IMPLICIT_ROLES[element.tagName] ?? null
}

const ACTIVATING = new Set([
  'button', 'link', 'summary', 'checkbox', 'switch', 'radio', 'tab', 'menuitem', 'menuitemcheckbox', 'menuitemradio',
  'option', 'combobox', 'treeitem', 'input', 'select', 'textarea',
])
const NAVIGATING = new Set([
  'slider', 'tab', 'tablist', 'radio', 'radiogroup', 'menu', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'menubar',
  'listbox', 'option', 'combobox', 'spinbutton', 'tree', 'treeitem', 'grid',
])
const NAVIGATION_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown'])

/** Whether the focused control acts on this key itself (so a wildcard capture leaves it alone). */
export function controlUsesKey(focused: Element | null, key: string, root: Element): boolean {
  if (!focused) return false
  if (key === 'Enter' || key === ' ') return ACTIVATING.has(roleOf(focused) ?? '')
  if (!NAVIGATION_KEYS.has(key)) return false
  for (let element: Element | null = focused; element && root.contains(element); element = element.parentElement) {
    if (NAVIGATING.has(roleOf(element) ?? '')) return true
    if (element === root) break
  }
  return false
}

/** The document's shortcuts, then every visible button's, in document order. */
export function shortcutsOf(doc: UiDocument, nodes: Map<string, UiNode>): Array<{ keys: string; node: UiNode }> {
  const found: Array<{ keys: string; node: UiNode }> = []
  for (const shortcut of doc.keys) {
    const node = nodes.get(shortcut.node)
    if (node) found.push({ keys: shortcut.keys, node })
  }
  for (const node of nodes.values()) {
    const keys = node.p.keys
    if (node.k !== 'button' || !Array.isArray(keys)) continue
    for (const entry of keys) if (typeof entry === 'string' && entry !== '') found.push({ keys: entry, node })
  }
  return found
}

const FOCUSABLE =
  'input:not([disabled]):not([type="hidden"]), textarea:not([disabled]), button:not([disabled]), select:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])'

/** The element itself when it takes the focus, else its first focusable descendant. */
export function focusTarget(element: HTMLElement, skip?: Element | null): HTMLElement | null {
  if (element.matches(FOCUSABLE) && element !== skip) return element
  for (const candidate of element.querySelectorAll<HTMLElement>(FOCUSABLE)) {
    if (candidate !== skip && !candidate.closest('[inert]')) return candidate
  }
  return null
}
