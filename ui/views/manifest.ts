// How the main window's pages look and load, in rail order. The rail and the
// stage derive from this table; a feature wires itself into the frame with its
// row here (naming its `events.ts`, beside its view), and its row in `stores/pages.ts`,
// the navigation's table (its id, the link words that open it and the values
// a navigation hands it). A type error names a row here for an unknown page,
// and a test a page without one.
import type { Component } from 'vue'
import { EVENTS } from '@/ipc'
import type { PageId } from '@/stores'
import type { IconName } from './shared/icons'

export interface PageHeadText {
  eyebrow: string
  title: string
  sub?: string
}

export interface PageRow {
  id: PageId
  /** The rail's label. */
  label: string
  icon: IconName
  /** The rail section: the pages, or the foot (Settings). */
  section: 'pages' | 'foot'
  /** The page's head (`FeaturePage`). */
  head: PageHeadText
  /** Shows `ServiceDown` in place of the body while the service is not reachable. */
  needsService: boolean
  /** Writes the status strip's line (`FeaturePage` sets the line its view gives). */
  writesStrip: boolean
  /** Interface events the page's feature consumes; its `events.ts` routes them. */
  events: readonly string[]
  /** The feature's `events.ts`, loaded with the first of `events` to arrive (none without events). */
  routes?: () => Promise<unknown>
  /** The view, loaded as its own chunk when the page is first shown. */
  view: () => Promise<{ default: Component }>
}

export const PAGE_MANIFEST = [
  {
    id: 'status',
    label: 'This computer',
    icon: 'computer',
    section: 'pages',
    head: { eyebrow: 'this computer', title: 'This computer' },
    // This computer has a recovery view of its own rather than the shared one.
    needsService: false,
    writesStrip: true,
    events: [],
    view: () => import('./status/StatusView.vue'),
  },
  {
    id: 'machines',
    label: 'Machines',
    icon: 'machine',
    section: 'pages',
    head: { eyebrow: 'machines', title: 'Machines' },
    needsService: true,
    writesStrip: true,
    events: [],
    view: () => import('./machines/MachinesView.vue'),
  },
  {
    id: 'secrets',
    label: 'Secrets',
    icon: 'key',
    section: 'pages',
    head: { eyebrow: 'secrets', title: 'Secrets' },
    needsService: true,
    writesStrip: true,
    events: [],
    view: () => import('./secrets/SecretsView.vue'),
  },
  {
    id: 'studio',
    label: 'Studio',
    icon: 'studio',
    section: 'pages',
    head: { eyebrow: 'studio', title: 'Studio' },
    needsService: true,
    writesStrip: true,
    events: [EVENTS.lab],
    routes: () => import('./studio/events'),
    view: () => import('./studio/StudioView.vue'),
  },
  {
    id: 'training',
    label: 'Training',
    icon: 'training',
    section: 'pages',
    head: { eyebrow: 'training', title: 'Training' },
    needsService: true,
    writesStrip: true,
    events: [EVENTS.lab],
    routes: () => import('./training/events'),
    view: () => import('./training/TrainingView.vue'),
  },
  {
    id: 'library',
    label: 'Library',
    icon: 'library',
    section: 'pages',
    head: { eyebrow: 'library', title: 'Library' },
    needsService: true,
    writesStrip: true,
    events: [EVENTS.lab],
    routes: () => import('./library/events'),
    view: () => import('./library/LibraryView.vue'),
  },
  {
    id: 'permissions',
    label: 'Permissions',
    icon: 'shield',
    section: 'pages',
    head: { eyebrow: 'permissions', title: 'What AI can do here' },
    needsService: true,
    writesStrip: true,
    events: [],
    view: () => import('./permissions/PermissionsView.vue'),
  },
  {
    id: 'plugins',
    label: 'Plug-ins',
    icon: 'plug',
    section: 'pages',
    head: {
      eyebrow: 'plug-ins',
      title: 'Plug-ins',
      sub: 'Plug-ins run inside kestrune with its full access. Their capabilities stay off until you allow them in Permissions.',
    },
    needsService: true,
    writesStrip: true,
    events: [],
    view: () => import('./plugins/PluginsView.vue'),
  },
  {
    id: 'donation',
    label: 'Lending',
    icon: 'lend',
    section: 'pages',
    head: {
      eyebrow: 'lending',
      title: 'Lending',
      sub: 'Signed workloads from your Kelmar run sandboxed here: no file or shell access, and no internet unless you lend it.',
    },
    needsService: true,
    writesStrip: true,
    events: [EVENTS.netState, EVENTS.serveState, EVENTS.modelState, EVENTS.poolState],
    routes: () => import('./lending/events'),
    view: () => import('./lending/LendingView.vue'),
  },
  {
    id: 'network',
    label: 'Network',
    icon: 'network',
    section: 'pages',
    head: { eyebrow: 'network', title: 'Your devices', sub: 'WireGuard network between your own computers. Off by default.' },
    needsService: true,
    writesStrip: true,
    events: [EVENTS.meshState],
    routes: () => import('./network/events'),
    view: () => import('./network/NetworkView.vue'),
  },
  {
    id: 'activity',
    label: 'Activity',
    icon: 'activity',
    section: 'pages',
    head: {
      eyebrow: 'activity',
      title: 'Activity',
      sub: 'Every request, denied ones included. HMAC-chained on this computer.',
    },
    needsService: true,
    writesStrip: true,
    events: [EVENTS.invocationFinished],
    routes: () => import('./activity/events'),
    view: () => import('./activity/ActivityView.vue'),
  },
  {
    id: 'settings',
    label: 'Settings',
    icon: 'settings',
    section: 'foot',
    head: { eyebrow: 'settings', title: 'Settings' },
    needsService: false,
    writesStrip: false,
    events: [],
    view: () => import('./settings/SettingsView.vue'),
  },
] as const satisfies readonly PageRow[]

const ROWS = new Map<string, PageRow>(PAGE_MANIFEST.map((row) => [row.id, row]))

/** The row of a page id; none for any other value. */
export function pageRow(id: unknown): PageRow | undefined {
  return typeof id === 'string' ? ROWS.get(id) : undefined
}

/** The row of a page. */
export function manifestRow(id: PageId): PageRow {
  return ROWS.get(id)!
}
