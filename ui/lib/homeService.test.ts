import { describe, expect, it } from 'vitest'
import { HOME_SERVICE_FALLBACK, homeServiceName } from './homeService'

describe('the home service name', () => {
  it.each([
    [{ hub_root_domain: 'home.kelmar.example' }, 'home.kelmar.example'],
    [{ hub_root_domain: '  home.kelmar.example ' }, 'home.kelmar.example'],
    [{ hub_root_domain: '' }, HOME_SERVICE_FALLBACK],
    [{ hub_root_domain: null }, HOME_SERVICE_FALLBACK],
    [null, HOME_SERVICE_FALLBACK],
  ])('%j is named %j', (status, name) => {
    expect(homeServiceName(status)).toBe(name)
  })
})
