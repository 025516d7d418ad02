// The request queues are fed by the event hub of this window too.
import '@/stores/queues'
import { createPageApp } from '../page'
import App from './App.vue'

// Every feature's event routing, before the hub subscribes. Small modules: the
// features' views stay in their own chunks.
import.meta.glob('../../views/*/events.ts', { eager: true })

createPageApp(App).mount('#app')
