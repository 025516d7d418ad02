import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { TOUR_STORAGE_PREFIX, resolveTourAnchor, tourStorageKey, useTour, type TourStep } from './tour'

const STEPS: TourStep[] = [{ title: 'One' }, { title: 'Two' }, { title: 'Three' }]
let lastId = 0
/** Controllers live for the page; every test takes a fresh id. */
const freshId = () => `walk${++lastId}`

beforeEach(() => localStorage.clear())
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('tour storage key', () => {
  it('is the prefix, the id, ":v" and the version', () => {
    expect(TOUR_STORAGE_PREFIX).toBe('vrenk-ui:tour:')
    expect(tourStorageKey('intro')).toBe('vrenk-ui:tour:intro:v1')
    expect(tourStorageKey('intro', 2)).toBe('vrenk-ui:tour:intro:v2')
  })
})

describe('useTour', () => {
  it.each(['finish', 'skip'] as const)('stores "1" under the versioned key on %s; a new version starts again', (how) => {
    const id = freshId()
    const tour = useTour({ id, steps: STEPS, version: 2 })
    expect(tour.start()).toBe(true)
    tour[how]()
    expect(localStorage.getItem(`vrenk-ui:tour:${id}:v2`)).toBe('1')
    expect(tour.outcome.value).toBe(how)
    expect(tour.seen.value).toBe(true)
    expect(tour.isOpen.value).toBe(false)
    expect(tour.start()).toBe(false)

    tour.configure({ version: 3 })
    expect(tour.seen.value).toBe(false)
    expect(tour.start()).toBe(true)
    expect(tour.outcome.value).toBeNull()
  })

  it('uses a caller-given storage key, and drops back to the derived one when it goes', () => {
    const id = freshId()
    const tour = useTour({ id, steps: STEPS, storageKey: 'custom-key' })
    tour.start()
    tour.finish()
    expect(localStorage.getItem('custom-key')).toBe('1')
    expect(localStorage.getItem(tourStorageKey(id))).toBeNull()
    tour.configure({})
    expect(tour.storageKey.value).toBe(tourStorageKey(id))
    expect(tour.seen.value).toBe(false)
  })

  it('gives every caller of one id the same controller', () => {
    const id = freshId()
    const first = useTour({ id, steps: STEPS })
    const second = useTour(id)
    first.start()
    first.next()
    expect(second.index.value).toBe(1)
    expect(second.current.value?.title).toBe('Two')
    second.next()
    expect(first.isLast.value).toBe(true)
    first.next()
    expect(second.outcome.value).toBe('finish')
  })

  it('refuses to start without steps or when seen, unless forced; forced starts hold the step within the tour', () => {
    const empty = useTour(freshId())
    expect(empty.start({ force: true })).toBe(false)

    const id = freshId()
    localStorage.setItem(tourStorageKey(id), '1')
    const tour = useTour({ id, steps: STEPS })
    expect(tour.start()).toBe(false)
    expect(tour.seen.value).toBe(true)
    expect(tour.start({ force: true, at: 5 })).toBe(true)
    expect(tour.index.value).toBe(2)
    expect(tour.isLast.value).toBe(true)
  })

  it.each([
    [1.9, 1],
    [-3, 0],
    [Number.NaN, 0],
    [Infinity, 0],
    ['2' as unknown as number, 0],
  ])('goTo(%s) opens index %s', (target, expected) => {
    const tour = useTour({ id: freshId(), steps: STEPS })
    tour.start({ at: 2 })
    tour.goTo(target)
    expect(tour.index.value).toBe(expected)
  })

  it('moves only while open: previous stops at the first step, next finishes on the last', () => {
    const tour = useTour({ id: freshId(), steps: STEPS })
    tour.next()
    tour.goTo(1)
    expect(tour.index.value).toBe(-1)
    tour.start()
    tour.previous()
    expect(tour.index.value).toBe(0)
    tour.next()
    tour.next()
    tour.previous()
    expect(tour.index.value).toBe(1)
  })

  it('reset leaves an open tour open, and lets a seen tour start by itself again', () => {
    const tour = useTour({ id: freshId(), steps: STEPS })
    tour.start()
    tour.reset()
    expect(tour.isOpen.value).toBe(true)
    tour.skip()
    expect(tour.start()).toBe(false)
    tour.reset()
    expect(localStorage.getItem(tour.storageKey.value)).toBeNull()
    expect(tour.seen.value).toBe(false)
    expect(tour.outcome.value).toBeNull()
    expect(tour.start()).toBe(true)
  })

  describe('without usable storage', () => {
    it.each([
      ['no local storage', () => vi.stubGlobal('localStorage', undefined)],
      ['storage that throws', () => {
        const denied = () => {
          throw new Error('denied')
        }
        vi.stubGlobal('localStorage', { getItem: denied, setItem: denied, removeItem: denied })
      }],
    ])('with %s the tour counts as seen, yet a forced start opens and closes it', (_, breakStorage) => {
      breakStorage()
      const tour = useTour({ id: freshId(), steps: STEPS })
      expect(tour.seen.value).toBe(true)
      expect(tour.start()).toBe(false)
      expect(tour.start({ force: true })).toBe(true)
      expect(() => tour.finish()).not.toThrow()
      expect(tour.outcome.value).toBe('finish')
      expect(() => tour.reset()).not.toThrow()
    })
  })
})

describe('resolveTourAnchor', () => {
  it('finds an element from a selector, an element, a reference or a function; nothing otherwise', () => {
    const element = document.createElement('button')
    element.id = 'target'
    document.body.append(element)
    expect(resolveTourAnchor('#target')).toBe(element)
    expect(resolveTourAnchor(element)).toBe(element)
    expect(resolveTourAnchor(ref(element))).toBe(element)
    expect(resolveTourAnchor(() => element)).toBe(element)
    expect(resolveTourAnchor('#missing')).toBeNull()
    expect(resolveTourAnchor('[[not a selector')).toBeNull()
    expect(resolveTourAnchor(undefined)).toBeNull()
    expect(resolveTourAnchor(ref(null))).toBeNull()
    element.remove()
  })
})
