import '@/styles/page'
import { createPageApp } from '../page'
import App from './App.vue'
import { routeFeatureEvents } from './featureEvents'

// Every feature's events, before the hub subscribes; their routing and stores
// load with the first of them.
routeFeatureEvents()

createPageApp(App).mount('#app')
