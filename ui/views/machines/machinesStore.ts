// The machines this computer holds, and opening a machine's window.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { machinesList, openMachineWindow } from '@/ipc'
import { withEntry, withoutEntry } from '@/lib/keyed'
import { failureText } from '@/lib/failure'
import { machineName, type MachineRecord } from './machineWords'

export const LIST_FAILED = "This computer couldn't list its machines just now. Try again in a moment."
export const OPEN_FAILED = "The machine's window couldn't open. Try again."

export const useMachinesStore = defineStore('machines', () => {
  const machines = ref<MachineRecord[] | null>(null)
  const others = ref(0)
  const loading = ref(false)
  const error = ref<string | null>(null)
  // By the service's id, which may be any text ("constructor" too).
  const opening = ref(new Map<string, true>())
  const openError = ref(new Map<string, string>())

  const empty = computed(() => Array.isArray(machines.value) && machines.value.length === 0)

  async function load(): Promise<void> {
    loading.value = true
    try {
      const reply = (await machinesList()) as { machines?: unknown; others?: unknown } | null
      const list = Array.isArray(reply?.machines) ? reply.machines : []
      // Rows are keyed by service id: entries without one cannot be shown or opened.
      machines.value = list.filter(
        (entry): entry is MachineRecord => typeof entry === 'object' && entry !== null && typeof entry.service_id === 'string',
      )
      others.value = typeof reply?.others === 'number' ? reply.others : 0
      error.value = null
    } catch {
      error.value = LIST_FAILED
    } finally {
      loading.value = false
    }
  }

  async function open(machine: MachineRecord): Promise<void> {
    const id = machine.service_id
    opening.value = withEntry(opening.value, id, true)
    openError.value = withoutEntry(openError.value, id)
    try {
      await openMachineWindow(id, machineName(machine), machine.desktop === true)
    } catch (failure) {
      openError.value = withEntry(openError.value, id, failureText(failure, { timedOut: OPEN_FAILED, fallback: OPEN_FAILED }))
    } finally {
      opening.value = withoutEntry(opening.value, id)
    }
  }

  return { machines, others, loading, error, opening, openError, empty, load, open }
})
