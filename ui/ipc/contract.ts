// The names both halves must agree on, read from contract.json; the native
// tests hold that file to the tables the program runs, so a name typed here
// is one the native side knows.
import contract from './contract.json'

export type CommandName = keyof typeof contract.commands
export type WindowRule = 'any' | 'main' | 'approval' | 'machine'

export const COMMAND_RULES: Readonly<Record<CommandName, WindowRule>> = contract.commands as Record<
  CommandName,
  WindowRule
>
export const SERVICE_EVENTS: Readonly<Record<string, string>> = contract.serviceEvents
export const APP_EVENTS = contract.appEvents
export const LINK_ALIASES: Readonly<Record<string, string>> = contract.linkAliases
export const QUICK_LINKS: readonly { id: string; text: string; target: string }[] = contract.quickLinks
