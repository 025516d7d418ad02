import { lendLabStore } from '@/views/lab/events'
import { useStudioStore } from './studioStore'

lendLabStore('studio', useStudioStore)
