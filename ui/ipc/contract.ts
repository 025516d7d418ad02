// The names both halves must agree on, read from contract.json; the native
// tests hold that file to the tables the program runs and to the argument keys
// each command reads, so a name or a key typed here is one the native side knows.
import contract from './contract.json'

type Commands = typeof contract.commands

export type CommandName = keyof Commands
export type WindowRule = 'any' | 'main' | 'approval' | 'machine'

/** The argument keys a command reads. */
export type CommandArgKey<C extends CommandName> = keyof Commands[C]['args']

/**
 * A command's argument object: every key it reads, an optional one as null
 * rather than left out. An object written in the call may hold no other key.
 */
export type CommandArgs<C extends CommandName> = { [K in CommandArgKey<C>]: unknown }

/** A command name with its argument object, or alone for a command that reads none. */
export type CommandCall = {
  [C in CommandName]: [CommandArgKey<C>] extends [never] ? [cmd: C] : [cmd: C, args: CommandArgs<C>]
}[CommandName]

export const COMMAND_RULES = Object.fromEntries(
  Object.entries(contract.commands).map(([name, command]) => [name, command.window]),
) as Readonly<Record<CommandName, WindowRule>>
export const SERVICE_EVENTS: Readonly<Record<string, string>> = contract.serviceEvents
export const APP_EVENTS = contract.appEvents
export const LINK_ALIASES: Readonly<Record<string, string>> = contract.linkAliases
export const QUICK_LINKS: readonly { id: string; text: string; target: string }[] = contract.quickLinks
