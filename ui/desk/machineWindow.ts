// The machine window's own state: which machine it shows (from its query),
// whether its console is open, and the transport the desk reads.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { failureText } from '@/lib/failure'
import { createConsoleClient, nativeLaneOps, type ConsoleClient, type ConsoleTransport, type LaneOps } from './consoleClient'

export type MachinePhase = 'idle' | 'opening' | 'open' | 'ended' | 'refused' | 'no-desktop'

export const CONSOLE_COLS = 120
export const CONSOLE_ROWS = 40
export const RESTARTED_NOTICE_MS = 8_000

export const NO_MACHINE = "This window doesn't know which machine to show. Close it and open the machine again."
export const NO_DESKTOP =
  "This machine's system doesn't have the desktop yet. Update its system from the machine's page in the ondrel, then open it here again."
export const OPEN_FAILED = "That machine couldn't be opened on this computer."
export const RESTARTED_NOTICE = 'The machine restarted. Its disk is intact; its memory was cleared.'

export const useMachineWindowStore = defineStore('machineWindow', () => {
  const serviceId = ref('')
  const name = ref('')
  const desktop = ref(false)
  const phase = ref<MachinePhase>('idle')
  const sentence = ref('')
  const deskOn = ref(false)
  const deskClosed = ref(false)
  const restarts = ref(0)
  const restarted = ref(false)
  const transport = shallowRef<ConsoleTransport | null>(null)
  /** Bytes of input that did not reach the machine since the console opened. */
  const undeliveredBytes = ref(0)

  let client: ConsoleClient | null = null
  let ops: LaneOps = nativeLaneOps
  let noticeTimer: ReturnType<typeof setTimeout> | null = null

  function clearNotice(): void {
    if (noticeTimer !== null) clearTimeout(noticeTimer)
    noticeTimer = null
    restarted.value = false
  }

  function showNotice(): void {
    clearNotice()
    restarted.value = true
    noticeTimer = setTimeout(() => {
      noticeTimer = null
      restarted.value = false
    }, RESTARTED_NOTICE_MS)
  }

  function init(query: string, laneOps?: LaneOps): void {
    const params = new URLSearchParams(query)
    serviceId.value = params.get('service') ?? ''
    name.value = params.get('name') ?? ''
    desktop.value = params.get('desktop') === '1'
    if (laneOps) ops = laneOps
  }

  async function start(): Promise<void> {
    if (!serviceId.value) {
      phase.value = 'refused'
      sentence.value = NO_MACHINE
      return
    }
    if (!desktop.value) {
      phase.value = 'no-desktop'
      sentence.value = NO_DESKTOP
      return
    }
    const previous = client
    client = null
    if (previous) await previous.stop()
    deskOn.value = false
    deskClosed.value = false
    clearNotice()
    phase.value = 'opening'
    sentence.value = ''
    undeliveredBytes.value = 0

    const current: ConsoleClient = createConsoleClient(ops, serviceId.value, {
      cols: CONSOLE_COLS,
      rows: CONSOLE_ROWS,
      onEnd(text) {
        if (client !== current) return
        clearNotice()
        phase.value = 'ended'
        sentence.value = text
      },
      onRestarted() {
        if (client !== current) return
        deskClosed.value = false
        showNotice()
        restarts.value++
      },
      onInputLost(lost) {
        if (client !== current) return
        undeliveredBytes.value += lost.bytes
      },
    })
    client = current
    transport.value = current.transport
    try {
      await current.start()
      if (client === current && phase.value === 'opening') phase.value = 'open'
    } catch (failure) {
      if (client !== current) return
      phase.value = 'refused'
      sentence.value = failureText(failure, { fallback: OPEN_FAILED })
      transport.value = null
    }
  }

  function onDesk(on: boolean): void {
    if (!on && deskOn.value) deskClosed.value = true
    if (on) deskClosed.value = false
    deskOn.value = on
  }

  async function stop(): Promise<void> {
    const current = client
    client = null
    clearNotice()
    if (current) await current.stop()
  }

  return {
    serviceId, name, desktop, phase, sentence, deskOn, deskClosed, restarts, restarted, transport, undeliveredBytes,
    init, start, onDesk, stop,
  }
})
