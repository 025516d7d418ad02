// Helpers for the secrets page's component tests: they act on the document,
// since dialogs are drawn outside the mounted component.
import { flushPromises } from '@/ipc/testing'

/** The button with this accessible name or text, inside the open dialog when there is one; the last of several. */
export function buttonNamed(name: string | RegExp): HTMLButtonElement {
  const buttons = [...(dialog() ?? document).querySelectorAll<HTMLButtonElement>('button')].reverse()
  const matches = (text: string | null | undefined) =>
    text != null && (typeof name === 'string' ? text.trim() === name : name.test(text.trim()))
  const found = buttons.find((b) => matches(b.getAttribute('aria-label'))) ?? buttons.find((b) => matches(b.textContent))
  if (!found) throw new Error(`no button named ${name}`)
  return found
}

export async function click(name: string | RegExp): Promise<void> {
  buttonNamed(name).click()
  await flushPromises()
}

export function dialog(): HTMLElement | null {
  return document.querySelector<HTMLElement>('[role="dialog"]')
}

export function dialogTitle(): string {
  return dialog()?.querySelector('h2')?.textContent?.trim() ?? ''
}

export function alertText(within: ParentNode = document): string[] {
  return [...within.querySelectorAll('[role="alert"]')].map((e) => e.textContent?.trim() ?? '')
}

/** Types into the input of the field with this label. */
export async function type(label: string, text: string): Promise<void> {
  const labelElement = [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === label)
  const control = labelElement && document.getElementById(labelElement.htmlFor)
  if (!(control instanceof HTMLInputElement || control instanceof HTMLTextAreaElement)) {
    throw new Error(`no field labelled ${label}`)
  }
  control.value = text
  control.dispatchEvent(new Event('input', { bubbles: true }))
  await flushPromises()
}

export function fieldValue(label: string): string {
  const labelElement = [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === label)
  const control = labelElement && (document.getElementById(labelElement.htmlFor) as HTMLInputElement | null)
  if (!control) throw new Error(`no field labelled ${label}`)
  return control.value
}

/** Clicks the check box whose label is this text. */
export async function toggle(label: string): Promise<void> {
  const box = [...document.querySelectorAll('label.y-checkbox')].find((l) => l.textContent?.trim() === label)
  const button = box?.querySelector('button')
  if (!button) throw new Error(`no check box labelled ${label}`)
  button.click()
  await flushPromises()
}

export function checked(label: string): boolean {
  const box = [...document.querySelectorAll('label.y-checkbox')].find((l) => l.textContent?.trim() === label)
  return box?.querySelector('button')?.getAttribute('aria-checked') === 'true'
}
