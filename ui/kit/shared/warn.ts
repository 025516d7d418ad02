/**
 * Reports kit misuse as a console warning that starts with the component's
 * name in brackets ("[YIconButton] …"). The component still renders.
 */
export function kitWarn(component: string, message: string): void {
  console.warn(`[${component}] ${message}`)
}

/** Outside text quoted in a warning, cut so a log line stays bounded. */
export function quoteForWarning(text: string, max = 80): string {
  const cut = text.length > max ? `${text.slice(0, max)}…` : text
  return JSON.stringify(cut)
}
