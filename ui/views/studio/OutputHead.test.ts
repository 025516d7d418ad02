import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import OutputHead from './OutputHead.vue'

describe('OutputHead', () => {
  it('holds a candidate token too long for its column whole in its tooltip', () => {
    const wrapper = mount(OutputHead, {
      props: {
        trace: {
          position: 0, token_id: 1, text: ' understandingly', prob: 0.7, entropy: 0.8, layers: null, step_ms: 1,
          top: [{ id: 1, text: ' understandingly', prob: 0.7 }, { id: 2, text: ' well', prob: 0.2 }],
        },
      },
    })
    const tokens = wrapper.findAll('.output-head__bars li:not(.output-head__rest) .output-head__token')
    expect(tokens).toHaveLength(2)
    expect(tokens.map((token) => token.attributes('title'))).toEqual(tokens.map((token) => token.element.textContent))
  })
})
