// The service events the lending stores take; imported eagerly by the windows
// that run the event hub.
import { featureStores } from '@/stores/featureStores'
import { useModelsStore } from './modelsStore'
import { useNetStore } from './netStore'
import { usePoolStore } from './poolStore'
import { useServeStore } from './serveStore'

featureStores.net = () => useNetStore()
featureStores.serve = () => useServeStore()
featureStores.models = () => useModelsStore()
featureStores.pool = () => usePoolStore()
