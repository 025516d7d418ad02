import type { CommandName } from '../contract'
import { invoke } from '../shell'

/** Invokes a command and types its result; the shell's answer is not checked. */
export function call<T = unknown>(cmd: CommandName, args?: Record<string, unknown>): Promise<T> {
  return invoke(cmd, args) as Promise<T>
}

/** Invokes a command whose callers need no result. */
export async function callForEffect(cmd: CommandName, args?: Record<string, unknown>): Promise<void> {
  await invoke(cmd, args)
}

function camelCase(snake: string): string {
  return snake.replace(/_([a-z0-9])/g, (_, ch: string) => ch.toUpperCase())
}

/**
 * Turns a settings patch kept in the service's snake_case spelling into a
 * command's camelCase arguments: every settable key is sent, the ones the patch
 * lacks as null (0, false and empty lists go as they are). Other keys of the
 * patch are not passed on.
 */
export function patchArgs<K extends string>(
  patch: Partial<Record<K, unknown>>,
  keys: readonly K[],
): Record<string, unknown> {
  const args: Record<string, unknown> = {}
  for (const key of keys) args[camelCase(key)] = patch[key] ?? null
  return args
}
