import { EVENTS } from '@/ipc'
import { routeEvent } from '@/stores/registry'
import { useMeshStore } from './meshStore'

routeEvent(EVENTS.meshState, (payload) => useMeshStore().onMeshStateEvent(payload))
