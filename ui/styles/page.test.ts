import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FIRST_DRAW_FACES, FIRST_DRAW_FONT_WAIT_MS, firstDrawFontsReady } from './page'

// The main window draws once its faces are in: never before they load, never
// stuck on one that fails or never ends.
describe('firstDrawFontsReady', () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  type Outcome = 'loads' | 'fails' | 'hangs'
  function fontsThat(outcome: Outcome) {
    const settle: (() => void)[] = []
    const load = vi.fn(
      (_face: string) =>
        new Promise<FontFace[]>((resolve, reject) => {
          if (outcome === 'loads') settle.push(() => resolve([]))
          if (outcome === 'fails') settle.push(() => reject(new Error('bad font')))
        }),
    )
    return { fonts: { load }, settle: () => settle.forEach((step) => step()) }
  }

  it.each([
    ['the faces load', 'loads', 0],
    ['a face fails', 'fails', 0],
    ['a load never ends', 'hangs', FIRST_DRAW_FONT_WAIT_MS],
  ] as [string, Outcome, number][])('waits until %s', async (_case, outcome, afterMs) => {
    const { fonts, settle } = fontsThat(outcome)
    let ready = false
    void firstDrawFontsReady(fonts).then(() => (ready = true))
    expect(fonts.load.mock.calls.map(([face]) => face)).toEqual([...FIRST_DRAW_FACES])
    await vi.advanceTimersByTimeAsync(0)
    expect(ready).toBe(false)

    settle()
    await vi.advanceTimersByTimeAsync(Math.max(afterMs - 1, 0))
    expect(ready).toBe(afterMs === 0)
    await vi.advanceTimersByTimeAsync(1)
    expect(ready).toBe(true)
  })

  it('draws at once where there is no font set', async () => {
    await expect(firstDrawFontsReady(null)).resolves.toBeUndefined()
  })
})
