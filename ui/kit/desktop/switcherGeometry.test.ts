import { describe, expect, it } from 'vitest'
import { SWITCHER, centreAngle, ringRadii, switcherLayout, switcherOrder, togglePinned } from './switcherGeometry'

const WINDOW = { width: 600, height: 400 }

describe('switcher geometry', () => {
  it.each([
    [{ x: 20, y: 20 }, 45],
    [{ x: 20, y: 380 }, -45],
    [{ x: 580, y: 20 }, 135],
    [{ x: 580, y: 380 }, -135],
  ])('from %j the arcs open at %s degrees', (origin, angle) => {
    expect(centreAngle(origin, WINDOW)).toBe(angle)
  })

  it('limits the outer ring by the reach to the far edges, never below 132px', () => {
    // 400 - 26 = 374 beats 600 - 34 = 566; less the 84px margin.
    const { outer, inner } = ringRadii({ x: 34, y: 26 }, WINDOW, 1)
    expect(outer).toBe(290)
    expect(inner).toBeCloseTo(180.78, 2)
    expect(ringRadii({ x: 34, y: 26 }, { width: 1600, height: 1200 }, 1).outer).toBe(308)
    expect(ringRadii({ x: 34, y: 26 }, { width: 1600, height: 1200 }, 0.5).outer).toBe(154)
    expect(ringRadii({ x: 100, y: 100 }, { width: 200, height: 200 }, 1).outer).toBe(132)
  })

  it('spreads pinned nodes over ±32° of the inner ring and the others over ±36° of the outer one', () => {
    const origin = { x: 34, y: 26 }
    const layout = switcherLayout(['a', 'b'], ['c', 'd', 'e'], origin, WINDOW, 1)
    const byId = Object.fromEntries(layout.nodes.map((n) => [n.id, n]))
    expect([byId.a.angle, byId.b.angle]).toEqual([13, 77])
    expect([byId.c.angle, byId.d.angle, byId.e.angle]).toEqual([9, 45, 81])
    // Whole pixels on the ring, from the origin.
    const at = (r: number, deg: number) => ({
      x: Math.round(34 + r * Math.cos((deg * Math.PI) / 180)),
      y: Math.round(26 + r * Math.sin((deg * Math.PI) / 180)),
    })
    expect({ x: byId.a.x, y: byId.a.y }).toEqual(at(layout.inner, 13))
    expect({ x: byId.d.x, y: byId.d.y }).toEqual(at(290, 45))
    expect(layout.nodes.map((n) => [n.size, n.delay])).toEqual([
      [54, 0],
      [54, 22],
      [46, 70],
      [46, 92],
      [46, 114],
    ])
    // The label stands half the node plus 14px out along the node's angle.
    expect(Math.hypot(byId.a.labelDx, byId.a.labelDy)).toBeCloseTo(27 + 14)
    expect(layout.rings.map((r) => r.label)).toEqual(['PINNED', 'RECENT'])
  })

  it('puts a single node in the middle of its arc and calls the only ring "APPS"', () => {
    const layout = switcherLayout([], ['solo'], { x: 580, y: 380 }, WINDOW, 1)
    expect(layout.nodes[0].angle).toBe(-135)
    expect(layout.rings.map((r) => [r.ring, r.label])).toEqual([['outer', 'APPS']])
  })

  it('keeps ring labels 30px and the card 12px inside the window', () => {
    const layout = switcherLayout(['a'], ['b'], { x: 34, y: 26 }, WINDOW, 1)
    for (const ring of layout.rings) {
      expect(ring.labelX).toBeGreaterThanOrEqual(30)
      expect(ring.labelX).toBeLessThanOrEqual(570)
      expect(ring.labelY).toBeGreaterThanOrEqual(30)
      expect(ring.labelY).toBeLessThanOrEqual(370)
    }
    expect(layout.card.x + SWITCHER.cardWidth).toBeLessThanOrEqual(600 - 12)
    expect(layout.card.y + SWITCHER.cardHeight).toBeLessThanOrEqual(400 - 12)
    const roomy = switcherLayout([], ['b'], { x: 34, y: 26 }, { width: 2000, height: 2000 }, 1)
    const reach = 308 + 26
    expect(roomy.card).toEqual({ x: 34 + reach * Math.SQRT1_2, y: 26 + reach * Math.SQRT1_2 })
  })

  it('orders pinned apps that exist first, in pinned order, then the rest in app order', () => {
    const apps = ['a', 'b', 'c', 'd'].map((id) => ({ id }))
    const order = switcherOrder(apps, ['c', 'ghost', 'a', 'c'])
    expect(order.all.map((a) => a.id)).toEqual(['c', 'a', 'b', 'd'])
    expect(order.pinned.map((a) => a.id)).toEqual(['c', 'a'])
  })

  it('refuses a pin when the pinned apps fill the ring, yet always unpins', () => {
    expect(togglePinned(['a', 'b'], 'c', 2, 2)).toBeNull()
    expect(togglePinned(['a', 'b'], 'a', 2, 2)).toEqual(['b'])
    // An id naming no app does not count towards the ring.
    expect(togglePinned(['a', 'ghost'], 'c', 1, 2)).toEqual(['a', 'ghost', 'c'])
  })
})
