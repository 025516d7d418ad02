import { getCurrentScope, nextTick, onMounted, onScopeDispose, ref, watch, type Ref } from 'vue'

/** Following stops once the view is more than this far from the bottom. */
export const FOLLOW_TOLERANCE_PX = 6

export interface FollowOptions {
  scroller: Ref<HTMLElement | null>
  /** Grows while an entry is being written; kept at the bottom while following. */
  content?: Ref<HTMLElement | null>
  follow: () => boolean
  emitFollow: (follow: boolean) => void
}

/**
 * Keeps a scroller at its newest entry while following. Scrolling up away
 * from the bottom stops following; the caller turning it back on, or a jump,
 * returns to the bottom and forgets the unseen count.
 */
export function useFollow(options: FollowOptions) {
  const following = ref(options.follow())
  const unseen = ref(0)
  let lastTop = 0
  let nextBehavior: ScrollBehavior = 'instant'

  function toBottom(behavior: ScrollBehavior = 'instant') {
    const element = options.scroller.value
    if (!element) return
    if (typeof element.scrollTo === 'function') element.scrollTo({ top: element.scrollHeight, behavior })
    else element.scrollTop = element.scrollHeight
    lastTop = element.scrollTop
  }

  function setFollowing(value: boolean, behavior: ScrollBehavior = 'instant') {
    if (following.value === value) return
    nextBehavior = behavior
    following.value = value
    options.emitFollow(value)
  }

  watch(options.follow, (value) => (following.value = value))
  watch(following, (value) => {
    if (!value) return
    unseen.value = 0
    const behavior = nextBehavior
    nextBehavior = 'instant'
    void nextTick(() => toBottom(behavior))
  })

  /** Only a move up counts: a smooth scroll towards the bottom passes through far positions too. */
  function onScroll() {
    const element = options.scroller.value
    if (!element) return
    const distance = element.scrollHeight - element.scrollTop - element.clientHeight
    const movedUp = element.scrollTop < lastTop
    lastTop = element.scrollTop
    if (following.value && movedUp && distance > FOLLOW_TOLERANCE_PX) setFollowing(false)
  }

  /** After entries changed: count the new ones while not following, else keep the bottom in view. */
  function afterChange(added: number) {
    if (!following.value) unseen.value += Math.max(0, added)
    else void nextTick(() => toBottom())
  }

  let observer: ResizeObserver | undefined
  onMounted(() => {
    if (following.value) toBottom()
    const content = options.content?.value
    if (content && typeof ResizeObserver !== 'undefined') {
      observer = new ResizeObserver(() => {
        if (following.value) toBottom()
      })
      observer.observe(content)
    }
  })
  if (getCurrentScope()) onScopeDispose(() => observer?.disconnect())

  return { following, unseen, onScroll, afterChange, setFollowing, toBottom }
}
