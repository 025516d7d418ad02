// Test helpers of the desk screen: a transport whose state a test moves, content
// stand-ins with a real focus target, and mounting with a stand-in session.
import { defineComponent, h, reactive, ref, type PropType } from 'vue'
import { vi } from 'vitest'
import type { DeskSessionOptions, DeskTransport, DeskWindowRecord, TransportState } from '../session/types'
import type { FakeDeskSession } from '../session/testing'
import { DESK_SESSION_FACTORY } from './sessionFactory'

export function testTransport(state: TransportState = 'open'): DeskTransport & { state: TransportState } {
  return reactive({ state, send: vi.fn(), onOutput: vi.fn(() => () => {}) })
}

/** Window content with a text area to hold the keyboard focus, recording copy and paste. */
export const FocusableContent = defineComponent({
  props: {
    session: { type: Object, required: true },
    win: { type: Object as PropType<DeskWindowRecord>, required: true },
    readonly: Boolean,
    screenReader: Boolean,
  },
  emits: ['focus'],
  setup(props, { expose }) {
    const box = ref<HTMLTextAreaElement | null>(null)
    const pasted = ref<string[]>([])
    expose({ focus: () => box.value?.focus(), copy: vi.fn(), paste: (text: string) => pasted.value.push(text), pasted })
    return () =>
      h('textarea', {
        ref: box,
        'data-content': props.win.id,
        'data-reader': String(props.screenReader),
      })
  },
})

export const CONTENT_STUBS = { DeskTerminal: FocusableContent, DeskPicture: FocusableContent, DeskUi: FocusableContent }

/** Mount options that hand the desk screen this session, and the options it was created with. */
export function withSession(session: FakeDeskSession) {
  const created: { options: DeskSessionOptions | null } = { options: null }
  const factory = (_transport: DeskTransport, options: DeskSessionOptions) => {
    created.options = options
    return session
  }
  return { created, provide: { [DESK_SESSION_FACTORY as symbol]: factory } }
}
