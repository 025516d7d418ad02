import { describe, expect, it } from 'vitest'
import contract from './contract.json'
import { EVENTS } from './events'

describe('the contract with the native side', () => {
  it('gives the pages a subscription for every event the native side sends', () => {
    const sent = [...Object.values(contract.serviceEvents), ...Object.values(contract.appEvents)]
    expect(new Set(Object.values(EVENTS))).toEqual(new Set(sent))
  })
})
