// The service events the lending stores take. A store is created by its first event.
import { EVENTS } from '@/ipc'
import { routeEvent } from '@/stores/registry'
import { useModelsStore } from './modelsStore'
import { useNetStore } from './netStore'
import { usePoolStore } from './poolStore'
import { useServeStore } from './serveStore'

routeEvent(EVENTS.netState, (payload) => useNetStore().onNetStateEvent(payload))
routeEvent(EVENTS.serveState, (payload) => useServeStore().onServeStateEvent(payload))
routeEvent(EVENTS.modelState, (payload) => useModelsStore().onModelStateEvent(payload))
routeEvent(EVENTS.poolState, (payload) => usePoolStore().onPoolStateEvent(payload))
