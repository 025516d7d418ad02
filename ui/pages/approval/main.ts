import { createPageApp } from '../page'
import ApprovalApp from '@/views/approval/ApprovalApp.vue'

createPageApp(ApprovalApp).mount('#app')
