// The Lending page's counters and status-strip line.
import type { CounterItem } from '@/views/shared/CounterRow.vue'
import { plural } from './format'
import { lentSummary } from './netFigures'
import type { NetState } from './netStore'
import type { HostedService, ServeState } from './serveStore'

const answeringCount = (services: HostedService[]) => services.filter((service) => service.state === 'active').length

export function lendingCounters(net: NetState | null, serve: ServeState | null, services: HostedService[]): CounterItem[] {
  const lent = lentSummary(net)
  const fallback = net ? 'Off' : '—'
  const running = typeof net?.running_attempts === 'number' ? net.running_attempts : 0
  let answering: string | number = '—'
  if (serve) answering = serve.config?.enabled === true ? answeringCount(services) : 'Off'
  return [
    { key: 'cores', value: lent ? `${lent.cores} of ${lent.ofCores}` : fallback, label: 'cores lent' },
    { key: 'memory', value: lent ? `${lent.gib} of ${lent.ofGib} GiB` : fallback, label: 'memory lent' },
    { key: 'jobs', value: net ? running : '—', label: 'jobs running' },
    { key: 'services', value: answering, label: 'services answering' },
  ]
}

export function lendingStrip(
  reachable: boolean,
  net: NetState | null,
  serve: ServeState | null,
  services: HostedService[],
): string {
  if (!reachable) return 'Service not running'
  const parts: string[] = []
  const lent = lentSummary(net)
  if (lent) {
    const running = typeof net?.running_attempts === 'number' ? net.running_attempts : 0
    parts.push(`${lent.cores} cores`, `${lent.gib} GiB lent`, `${running} ${plural(running, 'job')} running`)
  } else if (net) {
    parts.push('Compute off')
  }
  if (serve?.config?.enabled === true) {
    const answering = answeringCount(services)
    parts.push(`${answering} ${plural(answering, 'service')}`)
  } else if (serve) {
    parts.push('Hosting off')
  }
  return parts.join(' · ')
}
