// Machines and their consoles.
import { call } from './call'

export const machinesList = () => call('machines_list')
export const openMachineWindow = (serviceId: string, name: string, desktop: boolean) =>
  call<null>('open_machine_window', { serviceId, name, desktop })

export const machineConsoleOpen = (serviceId: string, cols: number, rows: number) =>
  call('machine_console_open', { serviceId, cols, rows })
/** Without a size the console keeps its own. */
export const machineConsoleInput = (console: string, b64: string, cols?: number | null, rows?: number | null) =>
  call('machine_console_input', { console, b64, cols: cols ?? null, rows: rows ?? null })
export const machineConsolePoll = (console: string, since: number, waitMs: number) =>
  call('machine_console_poll', { console, since, waitMs })
export const machineConsoleClose = (console: string) => call('machine_console_close', { console })
