import type { PageId } from '@/stores'
import { PAGE_MANIFEST } from '@/views/manifest'
import type { IconName } from '@/views/shared/icons'

export interface RailPage {
  id: PageId
  label: string
  icon: IconName
}

const railItems = (section: 'pages' | 'foot'): RailPage[] =>
  PAGE_MANIFEST.filter((row) => row.section === section).map(({ id, label, icon }) => ({ id, label, icon }))

/** The rail's sections, in order: the pages, then Settings at the foot. */
export const RAIL_SECTIONS: { id: 'pages' | 'foot'; items: RailPage[] }[] = [
  { id: 'pages', items: railItems('pages') },
  { id: 'foot', items: railItems('foot') },
]
