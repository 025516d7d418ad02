// The request queues are fed by the event hub of this window too.
import '@/stores/queues'
import { createPageApp } from '../page'
import App from './App.vue'

createPageApp(App).mount('#app')
