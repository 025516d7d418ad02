import { describe, expect, it } from 'vitest'
import { GIB } from './format'
import { lendingCounters, lendingStrip } from './lendingFigures'
import type { NetState } from './netStore'
import type { HostedService, ServeState } from './serveStore'

const net = (config: NetState['config'], running = 1): NetState => ({
  config,
  detected: { cpu_cores: 10, memory_bytes: 17_179_869_184 },
  running_attempts: running,
})
const hosting: ServeState = { config: { enabled: true } }
const services: HostedService[] = [
  { service_id: 'a', state: 'active' },
  { service_id: 'b', state: 'stopped' },
]

describe('Lending page counters and strip', () => {
  it.each([
    ['all of it lent', net({ enabled: true, cpu_cores: 0, memory_bytes: 0 }), ['10 of 10', '16 of 16 GiB', 1, 1]],
    ['more than there is', net({ enabled: true, cpu_cores: 16, memory_bytes: 6 * GIB }), ['10 of 10', '6 of 16 GiB', 1, 1]],
    ['lending off', net({ enabled: false }, 0), ['Off', 'Off', 0, 1]],
    ['no net state', null, ['—', '—', '—', 1]],
  ])('with %s', (_, state, values) => {
    expect(lendingCounters(state, hosting, services).map((c) => c.value)).toEqual(values)
  })

  it('reads hosting Off when it is off and — before the service has said', () => {
    expect(lendingCounters(null, { config: { enabled: false } }, services)[3].value).toBe('Off')
    expect(lendingCounters(null, null, [])[3].value).toBe('—')
  })

  it.each([
    [false, null, null, 'Service not running'],
    [true, net({ enabled: true, cpu_cores: 4, memory_bytes: 0 }), hosting, '4 cores · 16 GiB lent · 1 job running · 1 service'],
    [true, net({ enabled: true }, 2), { config: { enabled: false } }, '10 cores · 16 GiB lent · 2 jobs running · Hosting off'],
    [true, net({ enabled: false }), null, 'Compute off'],
    [true, null, null, ''],
  ])('strip when reachable %s: %j', (reachable, state, serve, line) => {
    expect(lendingStrip(reachable, state, serve, services)).toBe(line)
  })
})
