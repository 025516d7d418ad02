import { describe, expect, it } from 'vitest'
import { EVENTS } from '@/ipc'
import { PAGE_MANIFEST } from '@/views/manifest'
import { featureEventGroups } from './featureEvents'

const load = () => async () => {}

describe("the pages' event groups", () => {
  it.each([
    ['separate events load apart', [['x'], ['y']], [['x'], ['y']]],
    ['a shared event loads together', [['x'], ['x']], [['x']]],
    ['a row joining two groups merges them', [['x'], ['y'], ['y', 'x', 'z']], [['x', 'y', 'z']]],
    ['rows without events load nothing', [[], ['x']], [['x']]],
  ])('%s', (_case, rows, expected) => {
    const groups = featureEventGroups(rows.map((events) => ({ events, routes: load() })))
    expect(groups.map((group) => group.events.sort())).toEqual(expected)
  })

  it("loads the lab's three pages as one, each other feature alone", () => {
    const groups = featureEventGroups(PAGE_MANIFEST)
    const lab = groups.find((group) => group.events.includes(EVENTS.lab))
    expect(lab).toEqual({ events: [EVENTS.lab], loads: expect.any(Array) })
    expect(lab!.loads).toHaveLength(3)
    expect(groups.filter((group) => group !== lab).every((group) => group.loads.length === 1)).toBe(true)
  })
})
