import { EVENTS } from '@/ipc'
import { routeEvent } from '@/stores/registry'
import { useActivityStore } from './activityStore'

// Any finished request may have written an audit record.
routeEvent(EVENTS.invocationFinished, () => useActivityStore().onInvocationFinished())
