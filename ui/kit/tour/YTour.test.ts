import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { useFakeMedia } from '../shared/testing'
import { REDUCED_MOTION_QUERY } from '../shared/media'
import { tourStorageKey, type TourStep } from './tour'
import YTour from './YTour.vue'

enableAutoUnmount(afterEach)
const media = useFakeMedia()
beforeEach(() => {
  localStorage.clear()
  document.body.innerHTML = ''
})

let lastId = 0
const freshId = () => `guide${++lastId}`

const STEPS: TourStep[] = [
  { title: 'Rail', text: 'Every page is one click away.' },
  { title: 'Status', text: 'The service at a glance.' },
  { title: 'Search', text: 'Find anything.', cta: 'got it' },
]

type Exposed = { start(o?: { force?: boolean; at?: number }): boolean; next(): void; isOpen: boolean; index: number }

/** A page with a focusable button and a tour, both in the document. */
async function mountTour(props: Record<string, unknown> = {}) {
  const events: string[] = []
  const tour = ref<Exposed>()
  const page = mount(
    defineComponent(() => () =>
      h('div', [
        h('button', { id: 'before' }, 'before'),
        h('div', { id: 'anchor' }, 'anchor'),
        h(YTour, {
          ref: tour,
          id: freshId(),
          steps: STEPS,
          ...props,
          onStep: (i: number) => events.push(`step ${i}`),
          onFinish: () => events.push('finish'),
          onSkip: () => events.push('skip'),
        }),
      ]),
    ),
    { attachTo: document.body },
  )
  await flushPromises()
  return { page, tour, events }
}

const card = () => document.querySelector<HTMLElement>('.y-tour')
const status = () => card()?.querySelector('[role="status"]')?.textContent ?? null
const press = (key: string) => {
  const target = document.activeElement ?? document.body
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
}
const click = (element: Element | null) => element!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))

describe('YTour', () => {
  it('opens by itself on mount, labels its modal card by the step and walks the steps', async () => {
    const { events } = await mountTour()
    expect(card()).not.toBeNull()
    expect(card()!.getAttribute('aria-modal')).toBe('true')
    const title = card()!.querySelector('h2')!
    expect(title.id).toMatch(/^y-tour-title-\d+$/)
    expect(card()!.getAttribute('aria-labelledby')).toBe(title.id)
    expect(card()!.querySelector('.y-tour__kicker')!.textContent).toContain('// tour · 1/3')
    expect(card()!.querySelector('.y-tour__kicker .y-sr-only')!.textContent).toBe('tour, step 1 of 3')
    expect(status()).toBe('')
    expect(events).toEqual(['step 0'])

    click(card()!.querySelector('.y-tour__next'))
    await flushPromises()
    expect(title.textContent).toBe('Status')
    expect(status()).toBe('Status. Step 2 of 3. The service at a glance.')
    expect(card()!.querySelectorAll('.y-tour__dot[data-current]')).toHaveLength(1)
    expect(events).toEqual(['step 0', 'step 1'])
  })

  it('finishes with the forward button on the last step and stores the seen marker', async () => {
    const { events, tour } = await mountTour({ version: 2 })
    tour.value!.start({ force: true, at: 2 })
    await flushPromises()
    const forward = card()!.querySelector('.y-tour__next')!
    expect(forward.textContent).toBe('got it')
    click(forward)
    await flushPromises()
    expect(card()).toBeNull()
    expect(events.at(-1)).toBe('finish')
    const id = `guide${lastId}`
    expect(localStorage.getItem(tourStorageKey(id, 2))).toBe('1')
  })

  it('skips on Escape, stores the marker, and returns focus to what had it before', async () => {
    const before = document.createElement('button')
    document.body.append(before)
    before.focus()
    const { events } = await mountTour()
    expect(card()!.contains(document.activeElement)).toBe(true)

    press('Escape')
    await flushPromises()
    expect(card()).toBeNull()
    expect(events).toEqual(['step 0', 'skip'])
    expect(localStorage.getItem(tourStorageKey(`guide${lastId}`))).toBe('1')
    expect(document.activeElement).toBe(before)
  })

  it('does not open by itself once seen, until its version is raised', async () => {
    const id = freshId()
    localStorage.setItem(tourStorageKey(id), '1')
    const wrapper = mount(YTour, { props: { id, steps: STEPS }, attachTo: document.body })
    await flushPromises()
    expect(card()).toBeNull()
    await wrapper.setProps({ version: 2 })
    expect((wrapper.vm as unknown as Exposed).start()).toBe(true)
    await flushPromises()
    expect(card()).not.toBeNull()
  })

  it('never opens by itself without local storage, yet opens when forced', async () => {
    vi.stubGlobal('localStorage', undefined)
    const { tour, events } = await mountTour()
    expect(card()).toBeNull()
    expect(tour.value!.start({ force: true })).toBe(true)
    await flushPromises()
    expect(card()).not.toBeNull()
    click(card()!.querySelector('.y-tour__skip'))
    await flushPromises()
    expect(events).toEqual(['step 0', 'skip'])
  })

  it('spotlights a found anchor grown by the padding, and covers the window when the anchor is missing', async () => {
    const anchor = document.createElement('div')
    document.body.append(anchor)
    vi.spyOn(anchor, 'getBoundingClientRect').mockReturnValue(new DOMRect(100, 50, 40, 20))
    anchor.scrollIntoView = vi.fn()
    await mountTour({
      steps: [
        { title: 'Here', anchor },
        { title: 'Nowhere', anchor: '#missing' },
      ],
      spotlightPadding: 6,
    })
    const scrim = () => document.querySelector<HTMLElement>('.y-tour-scrim')!
    expect(scrim().hasAttribute('data-spotlight')).toBe(true)
    expect(scrim().style.left).toBe('94px')
    expect(scrim().style.top).toBe('44px')
    expect(scrim().style.width).toBe('52px')
    expect(scrim().style.height).toBe('32px')
    expect(anchor.scrollIntoView).toHaveBeenCalledWith(expect.objectContaining({ block: 'center', behavior: 'smooth' }))

    click(card()!.querySelector('.y-tour__next'))
    await flushPromises()
    expect(scrim().hasAttribute('data-spotlight')).toBe(false)
    expect(scrim().style.left).toBe('')
    // Near the bottom edge the card stands above the point.
    expect(card()!.getAttribute('data-side')).toBe('top')
  })

  it('scrolls its anchor into view without smoothing under reduced motion', async () => {
    media.set(REDUCED_MOTION_QUERY, true)
    const anchor = document.createElement('div')
    document.body.append(anchor)
    anchor.scrollIntoView = vi.fn()
    await mountTour({ steps: [{ title: 'Here', anchor: () => anchor }] })
    expect(anchor.scrollIntoView).toHaveBeenCalledWith(expect.objectContaining({ behavior: 'auto' }))
  })

  it('lets the caller replace the title and the buttons', async () => {
    const wrapper = mount(YTour, {
      props: { id: freshId(), steps: STEPS },
      attrs: { 'data-purpose': 'onboarding' },
      slots: {
        step: ({ step, titleId }: { step: TourStep; titleId: string }) => h('h3', { id: titleId }, `custom ${step.title}`),
        actions: ({ finish }: { finish: () => void }) => h('button', { class: 'own-finish', onClick: finish }, 'stop'),
      },
      attachTo: document.body,
    })
    await flushPromises()
    expect(card()!.querySelector('h3')!.textContent).toBe('custom Rail')
    expect(card()!.dataset.purpose).toBe('onboarding')
    expect(card()!.querySelector('.y-tour__next')).toBeNull()
    click(card()!.querySelector('.own-finish'))
    await nextTick()
    expect(wrapper.emitted('finish')).toHaveLength(1)
  })
})
