import type { InjectionKey, Ref } from 'vue'

/** What a boot sequence shares with its items. */
export interface YBootSequenceContext {
  triggered: Readonly<Ref<boolean>>
  reducedMotion: Readonly<Ref<boolean>>
  /** Milliseconds between items. */
  stagger: Readonly<Ref<number>>
  flicker: Readonly<Ref<boolean>>
  /** The next item number, from 0, in registration order. */
  registerItem(): number
}

export const Y_BOOT_SEQUENCE_KEY: InjectionKey<YBootSequenceContext> = Symbol('YBootSequence')
