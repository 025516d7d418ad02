import { shell } from './shell'

/**
 * The application's version as its built-in configuration states it. Rejects
 * when the shell cannot answer; callers take that as "no version known".
 */
export async function getVersion(): Promise<string> {
  return shell().version()
}
