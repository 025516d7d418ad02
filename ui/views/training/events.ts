import { lendLabStore } from '@/views/lab/events'
import { useTrainingStore } from './trainingStore'

lendLabStore('training', useTrainingStore)
