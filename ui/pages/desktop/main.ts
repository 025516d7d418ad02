import '@/styles/page'
import { createPageApp } from '../page'
import App from './App.vue'

createPageApp(App).mount('#app')
