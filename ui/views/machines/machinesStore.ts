// The machines this computer holds, and opening a machine's window.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { machinesList, openMachineWindow } from '@/ipc'
import { useAction, useKeyedAction } from '@/stores/action'
import { machineName, type MachineRecord } from './machineWords'

export const LIST_FAILED = "This computer couldn't list its machines just now. Try again in a moment."
export const OPEN_FAILED = "The machine's window couldn't open. Try again."

export const useMachinesStore = defineStore('machines', () => {
  const machines = ref<MachineRecord[] | null>(null)
  const others = ref(0)
  // A failed list keeps its sentence shown until a list comes; only the newest list lands.
  const lister = useAction({ keepsError: true, always: LIST_FAILED, newestWins: true })
  const loading = lister.busy
  const error = lister.error
  // By the service's id, which may be any text ("constructor" too).
  const opener = useKeyedAction<string>({ timedOut: OPEN_FAILED, fallback: OPEN_FAILED })
  const opening = opener.busy
  const openError = opener.errors

  const empty = computed(() => Array.isArray(machines.value) && machines.value.length === 0)

  async function load(): Promise<void> {
    await lister.run(async ({ land }) => {
      const reply = (await machinesList()) as { machines?: unknown; others?: unknown } | null
      const list = Array.isArray(reply?.machines) ? reply.machines : []
      land(() => {
        // Rows are keyed by service id: entries without one cannot be shown or opened.
        machines.value = list.filter(
          (entry): entry is MachineRecord => typeof entry === 'object' && entry !== null && typeof entry.service_id === 'string',
        )
        others.value = typeof reply?.others === 'number' ? reply.others : 0
      })
    })
  }

  async function open(machine: MachineRecord): Promise<void> {
    await opener.run(machine.service_id, () =>
      openMachineWindow(machine.service_id, machineName(machine), machine.desktop === true),
    )
  }

  return { machines, others, loading, error, opening, openError, empty, load, open }
})
