import type { CommandCall } from '../contract'
import { invoke } from '../shell'

/**
 * Invokes a command and types its result; the shell's answer is not checked.
 * The argument object must carry exactly the keys the contract lists.
 */
export function call<T = unknown>(...command: CommandCall): Promise<T> {
  return invoke(...command) as Promise<T>
}

/** Invokes a command whose callers need no result. */
export async function callForEffect(...command: CommandCall): Promise<void> {
  await invoke(...command)
}

/** `snake` in camelCase, as `camelCase` spells it at run time. */
type CamelCase<S extends string> = S extends `${infer Head}_${infer Tail}` ? `${Head}${Capitalize<CamelCase<Tail>>}` : S

function camelCase<S extends string>(snake: S): CamelCase<S> {
  return snake.replace(/_([a-z0-9])/g, (_, ch: string) => ch.toUpperCase()) as CamelCase<S>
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
): { [P in K as CamelCase<P>]: unknown } {
  const args: Record<string, unknown> = {}
  for (const key of keys) args[camelCase(key)] = patch[key] ?? null
  return args as { [P in K as CamelCase<P>]: unknown }
}
