import { describe, expect, it } from 'vitest'
import { fitAppSize, fitAppWindow } from './fit'

describe('fitAppSize', () => {
  it.each([
    ['no limits', {}, 300, 200, { w: 300, h: 200 }],
    ['held to the maximum', { max: [200, 100] as [number, number] }, 300, 200, { w: 200, h: 100 }],
    ['the minimum wins over the maximum', { min: [400, 300] as [number, number], max: [200, 100] as [number, number] }, 300, 200, { w: 400, h: 300 }],
    ['aspect from the width, rounded', { aspect: [4, 3] as [number, number] }, 641, 999, { w: 641, h: 481 }],
    ['aspect held by a maximum height', { aspect: [16, 9] as [number, number], max: [8192, 90] as [number, number] }, 320, 500, { w: 160, h: 90 }],
    ['never below one', {}, -5, 0, { w: 1, h: 1 }],
  ])('%s', (_name, limits, w, h, size) => {
    expect(fitAppSize(limits, w, h)).toEqual(size)
  })
})

describe('fitAppWindow', () => {
  it('fits the content inside the frame and keeps the window within the desk bounds', () => {
    expect(fitAppWindow({ aspect: [2, 1] }, { w: 2, h: 34 }, 402, 600)).toEqual({ w: 402, h: 234 })
    expect(fitAppWindow({ max: [50, 40] }, { w: 2, h: 34 }, 500, 500)).toEqual({ w: 160, h: 120 })
    expect(fitAppWindow({}, { w: 2, h: 34 }, 9000, 9000)).toEqual({ w: 8192, h: 8192 })
  })
})
