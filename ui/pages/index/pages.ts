// The stage's pages by page id. A feature replaces its entry with its own view
// when it lands; until then the entry is a `PendingPage` with the page's head.
import { defineComponent, h, type Component } from 'vue'
import type { PageId } from '@/stores'
import PendingPage from './PendingPage.vue'

interface PendingHead {
  eyebrow: string
  title: string
  sub?: string
}

function pending(name: string, head: PendingHead, options = { needsService: true, writesStrip: true }): Component {
  return defineComponent({ name, setup: () => () => h(PendingPage, { ...head, ...options }) })
}

export const PAGES: Record<PageId, Component> = {
  // This computer has a recovery view of its own rather than the shared one.
  status: pending('StatusView', { eyebrow: 'this computer', title: 'This computer' }, { needsService: false, writesStrip: true }),
  machines: pending('MachinesView', { eyebrow: 'machines', title: 'Machines' }),
  secrets: pending('SecretsView', { eyebrow: 'secrets', title: 'Secrets' }),
  studio: pending('StudioView', { eyebrow: 'studio', title: 'Studio' }),
  training: pending('TrainingView', { eyebrow: 'training', title: 'Training' }),
  library: pending('LibraryView', { eyebrow: 'library', title: 'Library' }),
  permissions: pending('PermissionsView', { eyebrow: 'permissions', title: 'What AI can do here' }),
  plugins: pending('PluginsView', {
    eyebrow: 'plug-ins',
    title: 'Plug-ins',
    sub: 'Plug-ins run inside kestrune with its full access. Their capabilities stay off until you allow them in Permissions.',
  }),
  donation: pending('LendingView', {
    eyebrow: 'lending',
    title: 'Lending',
    sub: 'Signed workloads from your Kelmar run sandboxed here: no file or shell access, and no internet unless you lend it.',
  }),
  network: pending('NetworkView', {
    eyebrow: 'network',
    title: 'Your devices',
    sub: 'WireGuard network between your own computers. Off by default.',
  }),
  activity: pending('ActivityView', {
    eyebrow: 'activity',
    title: 'Activity',
    sub: 'Every request, denied ones included. HMAC-chained on this computer.',
  }),
  settings: pending('SettingsView', { eyebrow: 'settings', title: 'Settings' }, { needsService: false, writesStrip: false }),
}

/** The page for a page id; none for any other value. */
export function pageFor(id: unknown): Component | null {
  return typeof id === 'string' && Object.hasOwn(PAGES, id) ? PAGES[id as PageId] : null
}
