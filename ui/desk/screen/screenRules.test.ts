import { describe, expect, it } from 'vitest'
import { cellFromProbe, frameFrom, monogram } from './screenRules'

describe('launcher monograms', () => {
  it.each([
    ['Text editor', 'editor', 'TE'],
    ['  quick   notes app ', 'notes', 'QN'],
    ['éclair', 'x', 'É'],
    ['', 'files', 'F'],
    ['   ', '', '?'],
  ])('%j (%s) reads %s', (title, name, letters) => {
    expect(monogram({ title, name })).toBe(letters)
  })
})

describe('measuring', () => {
  it.each([
    [268.8, 17.2, 1, { w: 8, h: 18 }],
    // Snapped to device pixels: 8.59 css px at 2x is 17 device pixels, 8.5 css px.
    [275, 16, 2, { w: 8.5, h: 16 }],
    [0, 16, 1, null],
  ])('a probe of %d × %d at %dx gives the cell %o', (width, height, dpr, cell) => {
    expect(cellFromProbe(width, height, dpr)).toEqual(cell)
  })

  it.each([
    [{ w: 644, h: 434 }, { w: 640, h: 400 }, { w: 4, h: 34 }],
    [{ w: 640, h: 400 }, { w: 640, h: 400 }, { w: 0, h: 0 }],
    [{ w: 740, h: 400 }, { w: 640, h: 400 }, null],
    [{ w: 640, h: 400 }, { w: 650, h: 400 }, null],
    [{ w: 0, h: 0 }, { w: 0, h: 0 }, null],
  ])('a window of %o around content of %o has the frame %o', (outer, content, frame) => {
    expect(frameFrom(outer, content)).toEqual(frame)
  })
})
