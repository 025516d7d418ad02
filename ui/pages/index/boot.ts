import { firstDrawFontsReady } from '@/styles/page'
import { createPageApp } from '../page'
import App from './App.vue'
import { routeFeatureEvents } from './featureEvents'

// Every feature's events, before the hub subscribes; their routing and stores
// load with the first of them.
routeFeatureEvents()

// The status was asked for already (early.ts); the window draws once its faces are in.
void firstDrawFontsReady().then(() => createPageApp(App).mount('#app'))
