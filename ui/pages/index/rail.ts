import type { PageId } from '@/stores'
import type { IconName } from '@/views/shared/icons'

export interface RailPage {
  id: PageId
  label: string
  icon: IconName
}

/** The rail's sections, in order: the pages, then Settings at the foot. */
export const RAIL_SECTIONS: { id: 'pages' | 'foot'; items: RailPage[] }[] = [
  {
    id: 'pages',
    items: [
      { id: 'status', label: 'This computer', icon: 'computer' },
      { id: 'machines', label: 'Machines', icon: 'machine' },
      { id: 'secrets', label: 'Secrets', icon: 'key' },
      { id: 'studio', label: 'Studio', icon: 'studio' },
      { id: 'training', label: 'Training', icon: 'training' },
      { id: 'library', label: 'Library', icon: 'library' },
      { id: 'permissions', label: 'Permissions', icon: 'shield' },
      { id: 'plugins', label: 'Plug-ins', icon: 'plug' },
      { id: 'donation', label: 'Lending', icon: 'lend' },
      { id: 'network', label: 'Network', icon: 'network' },
      { id: 'activity', label: 'Activity', icon: 'activity' },
    ],
  },
  { id: 'foot', items: [{ id: 'settings', label: 'Settings', icon: 'settings' }] },
]
