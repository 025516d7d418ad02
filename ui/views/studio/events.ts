import { onTrainedModelImported, routeLabEvents } from '@/views/lab/events'
import { useStudioStore } from './studioStore'

routeLabEvents('studio.', (event) => useStudioStore().onLabEvent(event))
onTrainedModelImported(() => void useStudioStore().loadModels())
