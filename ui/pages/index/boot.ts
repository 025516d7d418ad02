import { createPageApp } from '../page'
import App from './App.vue'

// Every feature's event routing, before the hub subscribes. Small modules: the
// features' views stay in their own chunks.
import.meta.glob('../../views/*/events.ts', { eager: true })

createPageApp(App).mount('#app')
