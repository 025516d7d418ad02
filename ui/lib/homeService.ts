// The name under which the user's Kelmar's online home service is shown: the
// hub domain the service reports, so that every page names it the same way.
import type { ServiceStatus } from '@/ipc'

export const HOME_SERVICE_FALLBACK = "your Kelmar's home service"

export function homeServiceName(status: ServiceStatus | null | undefined): string {
  const domain = status?.hub_root_domain
  return typeof domain === 'string' && domain.trim() !== '' ? domain.trim() : HOME_SERVICE_FALLBACK
}
