import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { inlineCustomProperties } from '@/kit/shared/testing'
import DecisionHeadDiagram from './DecisionHeadDiagram.vue'

/** How much of its tone a glowing box mixes in, in percent. */
const glowOf = (box: Element) => Number(/var\(--y-\w+\) ([\d.]+)%/.exec((box as SVGElement).style.fill)?.[1])

describe('DecisionHeadDiagram', () => {
  it('glows with each answer through the boxes themselves, through no inline custom property', async () => {
    const diagram = mount(DecisionHeadDiagram, { props: { lit: false } })
    const boxes = () => ({
      scorer: diagram.get('[data-glow="accent"]').element,
      help: diagram.get('[data-glow="warn"]').element,
    })
    expect([glowOf(boxes().scorer), glowOf(boxes().help)]).toEqual([0, 0])

    const seen: number[][] = []
    for (const [confidence, askHelp] of [[0.2, 0.9], [0.9, 0.1]]) {
      await diagram.setProps({ lit: true, confidence, askHelp })
      seen.push([glowOf(boxes().scorer), glowOf(boxes().help)])
      expect(inlineCustomProperties(diagram.element)).toEqual([])
    }
    // A surer answer lights the scorer more; less call for help dims its box.
    expect(seen[1][0]).toBeGreaterThan(seen[0][0])
    expect(seen[1][1]).toBeLessThan(seen[0][1])
  })
})
